#include "dialogs/document_layout.h"

#include "common/fonts.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;
// Under the longest page PDF readers open (200 inches); a longer roll goes on as a further page.
constexpr double kLongestPagePoints = 14000;

// What a paper asks of the layout.
struct Sheet {
    double width;      // points
    double height;     // points; on a roll the longest page, cut to the content
    double margin;     // points, on every side
    double typeScale;  // of the sizes the blocks give
    double cellPadding; // points
    bool continuous;   // pages as long as the content
};

Sheet sheetOf(Paper paper)
{
    if (paper == Paper::roll80)
        return {kRollWidthMillimetres * kPointsPerMillimetre, kLongestPagePoints,
                kRollMarginMillimetres * kPointsPerMillimetre, 0.75, 2.5, true};
    return {kA4WidthPoints, kA4HeightPoints, kMarginPoints, 1.0, 4, false};
}

QFont documentFont(bool bold, double pointSize)
{
    QFont font(kFontFamily);
    font.setFamilies({kFontFamily});
    font.setBold(bold);
    font.setPointSizeF(pointSize);
    // Outlines as designed: the pages are drawn at any resolution from one layout.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Column shares in percent: the first (an item's name) takes what the others leave, or all
// are equal.
QList<double> columnShares(qsizetype columns, bool wideFirst)
{
    QList<double> shares;
    if (columns <= 1)
        return {100.0};
    if (!wideFirst) {
        for (qsizetype i = 0; i < columns; ++i)
            shares.append(100.0 / static_cast<double>(columns));
        return shares;
    }
    const double other = columns <= 3 ? 18 : 60.0 / static_cast<double>(columns - 1);
    shares.append(100 - other * static_cast<double>(columns - 1));
    for (qsizetype i = 1; i < columns; ++i)
        shares.append(other);
    return shares;
}

// The document laid out once in points against a 72 dpi reference, so the preview, the
// printer and the PDF file show the same lines at the same places: every text is shaped
// once into a QTextLayout, and every line of it is placed on a page.
class Composition
{
public:
    explicit Composition(const PrintedDocument &document);

    int pages() const { return m_pages; }
    QSizeF body() const { return {m_sheet.width - 2 * m_sheet.margin, _bodyHeight()}; }
    QPageLayout pageLayout() const;
    void drawPage(QPainter &painter, int page, double scale) const;

private:
    struct Placed {
        const QTextLayout *layout;
        int line;
        int page;
        QPointF offset; // added to the line's own position
    };
    struct Box {
        int page;
        QRectF rect;
    };
    struct Cell {
        const QTextLayout *layout;
        double x;
        double width;
    };
    // One line of a table row: every cell of a row, or on a roll the name above the rest.
    struct RowPart {
        QList<Cell> cells;
        double height = 0;
    };
    using Row = QList<RowPart>;

    double _bodyLimit() const { return m_sheet.height - 2 * m_sheet.margin; }
    // A roll of one page ends after its content.
    double _bodyHeight() const
    {
        return m_sheet.continuous && m_pages == 1 ? m_contentHeight : _bodyLimit();
    }
    bool _overflows(double height) const { return m_y + height > _bodyLimit() && m_y > 0; }
    const QTextLayout *_shape(const QString &text, const QFont &font, double width);
    void _text(const DocumentBlock &block);
    void _table(const DocumentBlock &block);
    Row _row(const QStringList &texts, const DocumentBlock &block, bool header);
    void _placeRow(const Row &row, const Row *header);
    void _splitRow(const Row &row);
    void _newPage();

    Sheet m_sheet;
    QBuffer m_sink;
    std::unique_ptr<QPdfWriter> m_metrics;
    std::vector<std::unique_ptr<QTextLayout>> m_layouts;
    std::vector<Placed> m_placed;
    std::vector<Box> m_boxes;
    int m_page = 0;
    int m_pages = 1;
    double m_y = 0;
    double m_contentHeight = 0;
};

Composition::Composition(const PrintedDocument &document) : m_sheet(sheetOf(document.paper))
{
    loadDocumentFonts();
    m_sink.open(QIODevice::WriteOnly);
    m_metrics = std::make_unique<QPdfWriter>(&m_sink);
    m_metrics->setResolution(72);
    double gap = 0;
    for (const DocumentBlock &block : document.blocks) {
        if (block.kind == DocumentBlock::Kind::gap) {
            gap += block.gap * m_sheet.typeScale;
            continue;
        }
        // Space before a block is dropped at the top of a page.
        if (_overflows(gap))
            _newPage();
        else
            m_y += gap;
        gap = 0;
        if (block.kind == DocumentBlock::Kind::text)
            _text(block);
        else
            _table(block);
    }
    m_contentHeight = m_y;
}

const QTextLayout *Composition::_shape(const QString &text, const QFont &font, double width)
{
    auto layout = std::make_unique<QTextLayout>(text, font, m_metrics.get());
    QTextOption option(Qt::AlignRight | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    m_layouts.push_back(std::move(layout));
    return m_layouts.back().get();
}

void Composition::_newPage()
{
    ++m_page;
    m_pages = std::max(m_pages, m_page + 1);
    m_y = 0;
}

void Composition::_text(const DocumentBlock &block)
{
    const QTextLayout *layout = _shape(
        block.text, documentFont(block.bold, block.pointSize * m_sheet.typeScale), body().width());
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        if (_overflows(line.height()))
            _newPage();
        m_placed.push_back({layout, i, m_page, QPointF(0, m_y - line.y())});
        m_y += line.height();
    }
}

Composition::Row Composition::_row(const QStringList &texts, const DocumentBlock &block,
                                   bool header)
{
    const auto columns = std::max<qsizetype>(1, block.headers.size());
    const double width = body().width();
    const double pad = m_sheet.cellPadding;
    const QFont font = documentFont(header, 12 * m_sheet.typeScale);
    // On a roll the name gets the whole width, and the other columns share the line below.
    const bool stacked = m_sheet.continuous && block.wideFirstColumn && columns > 1;
    QList<double> shares = stacked ? columnShares(columns - 1, false)
                                   : columnShares(columns, block.wideFirstColumn);
    if (stacked)
        shares.prepend(100);
    Row row;
    RowPart part;
    double right = width; // columns run from the right
    for (qsizetype c = 0; c < columns; ++c) {
        const double w = width * shares.value(c) / 100.0;
        const double x = right - w;
        const QTextLayout *layout = _shape(texts.value(c), font, std::max(1.0, w - 2 * pad));
        part.cells.append({layout, x, w});
        part.height = std::max(part.height, layout->boundingRect().height() + 2 * pad);
        right = x;
        if (stacked && c == 0) {
            row.append(part);
            part = {};
            right = width;
        }
    }
    row.append(part);
    return row;
}

void Composition::_placeRow(const Row &row, const Row *header)
{
    double height = 0;
    for (const RowPart &part : row)
        height += part.height;
    if (_overflows(height)) {
        _newPage();
        if (header)
            _placeRow(*header, nullptr);
    }
    if (m_y + height > _bodyLimit()) {
        _splitRow(row);
        return;
    }
    const double pad = m_sheet.cellPadding;
    for (const RowPart &part : row) {
        for (const Cell &cell : part.cells) {
            for (int i = 0; i < cell.layout->lineCount(); ++i)
                m_placed.push_back({cell.layout, i, m_page, QPointF(cell.x + pad, m_y + pad)});
            m_boxes.push_back({m_page, QRectF(cell.x, m_y, cell.width, part.height)});
        }
        m_y += part.height;
    }
}

// A row taller than a page: each cell's lines flow on over the following pages.
void Composition::_splitRow(const Row &row)
{
    const double pad = m_sheet.cellPadding;
    const double bottom = _bodyLimit();
    for (const RowPart &part : row) {
        const int firstPage = m_page;
        const double top = m_y;
        int lastPage = firstPage;
        double end = top;
        for (const Cell &cell : part.cells) {
            int page = firstPage;
            double y = top + pad;
            for (int i = 0; i < cell.layout->lineCount(); ++i) {
                const QTextLine line = cell.layout->lineAt(i);
                if (y + line.height() > bottom - pad && y > pad) {
                    ++page;
                    y = pad;
                }
                m_placed.push_back({cell.layout, i, page, QPointF(cell.x + pad, y - line.y())});
                y += line.height();
            }
            if (page > lastPage || (page == lastPage && y + pad > end)) {
                end = y + pad;
                lastPage = page;
            }
        }
        for (int page = firstPage; page <= lastPage; ++page) {
            const double from = page == firstPage ? top : 0;
            const double to = page == lastPage ? end : bottom;
            for (const Cell &cell : part.cells)
                m_boxes.push_back({page, QRectF(cell.x, from, cell.width, to - from)});
        }
        m_page = lastPage;
        m_pages = std::max(m_pages, m_page + 1);
        m_y = end;
    }
}

void Composition::_table(const DocumentBlock &block)
{
    const Row header = _row(block.headers, block, true);
    _placeRow(header, nullptr);
    for (const QStringList &texts : block.rows)
        _placeRow(_row(texts, block, false), &header);
}

QPageLayout Composition::pageLayout() const
{
    if (!m_sheet.continuous)
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                           QMarginsF(kMarginPoints, kMarginPoints, kMarginPoints, kMarginPoints),
                           QPageLayout::Point);
    // Whole millimetres, so the printer's cut follows just after the last line.
    const double length = std::ceil((_bodyHeight() + 2 * m_sheet.margin) / kPointsPerMillimetre);
    const double m = kRollMarginMillimetres;
    return QPageLayout(QPageSize(QSizeF(kRollWidthMillimetres, length), QPageSize::Millimeter,
                                 u"80mm"_s, QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(m, m, m, m), QPageLayout::Millimeter);
}

void Composition::drawPage(QPainter &painter, int page, double scale) const
{
    painter.save();
    painter.scale(scale, scale);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 0.5));
    for (const Box &box : m_boxes) {
        if (box.page == page)
            painter.drawRect(box.rect);
    }
    painter.setPen(Qt::black);
    for (const Placed &placed : m_placed) {
        if (placed.page == page)
            placed.layout->lineAt(placed.line).draw(&painter, placed.offset);
    }
    painter.restore();
}

} // namespace

bool loadDocumentFonts()
{
    static const bool loaded = [] {
        const QString files[] = {u":/assets/fonts/Tajawal-Regular.ttf"_s,
                                 u":/assets/fonts/Tajawal-Bold.ttf"_s};
        bool ok = true;
        for (const QString &file : files) {
            if (QFontDatabase::addApplicationFont(file) < 0)
                ok = false;
        }
        return ok;
    }();
    return loaded;
}

QPageLayout documentPageLayout(const PrintedDocument &document)
{
    return Composition(document).pageLayout();
}

bool isRollPageSize(const QPageSize &size)
{
    const double width = size.size(QPageSize::Millimeter).width();
    return size.isValid() && width > 0 && width <= 90;
}

int paintDocument(const PrintedDocument &document, QPagedPaintDevice &device)
{
    const Composition laid(document);
    device.setPageLayout(laid.pageLayout());
    QPainter painter(&device);
    if (!painter.isActive())
        return 0;
    const double scale = device.logicalDpiX() / 72.0;
    for (int page = 0; page < laid.pages(); ++page) {
        if (page > 0)
            device.newPage();
        laid.drawPage(painter, page, scale);
    }
    painter.end();
    return laid.pages();
}

QList<QImage> renderPages(const PrintedDocument &document, double dpi)
{
    const Composition laid(document);
    const double scale = dpi / 72.0;
    const QSize size = (laid.body() * scale).toSize();
    QList<QImage> pages;
    for (int page = 0; page < laid.pages(); ++page) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        laid.drawPage(painter, page, scale);
        painter.end();
        pages.append(image);
    }
    return pages;
}

QByteArray renderPdf(const PrintedDocument &document, const QString &title)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setTitle(title);
        writer.setCreator(u"سلفارو"_s);
        paintDocument(document, writer);
    }
    return bytes;
}

} // namespace selvaro::commerce
