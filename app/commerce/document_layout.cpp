/*
 * Turns a PrintedDocument into paper pages, preview pictures or PDF bytes through one shared
 * layout. Each text or table block goes into a QTextDocument measured in points, which forms one
 * tall strip cut into page bodies; drawing a page shifts the strip and clips it to that page.
 * LaidOut holds this state for one call and is built before any drawing, since the page count
 * comes from it. The output resolution enters as a scale factor when drawing, so it has no say in
 * where lines or pages break.
 */
#include "commerce/document_layout.h"

#include "common/fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontDatabase>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <memory>

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

namespace {

QPageLayout a4Layout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(kMarginPoints, kMarginPoints, kMarginPoints, kMarginPoints),
                       QPageLayout::Point);
}

QSizeF bodySize()
{
    return {kA4WidthPoints - 2 * kMarginPoints, kA4HeightPoints - 2 * kMarginPoints};
}

QFont documentFont(bool bold, double pointSize)
{
    QFont font(kFontFamily);
    font.setFamilies({kFontFamily});
    font.setBold(bold);
    font.setPointSizeF(pointSize);
    return font;
}

// AlignLeading follows the layout direction, so here it puts the text against the right edge.
QTextBlockFormat rightToLeft(double topMargin = 0)
{
    QTextBlockFormat format;
    format.setLayoutDirection(Qt::RightToLeft);
    format.setAlignment(Qt::AlignLeading);
    format.setTopMargin(topMargin);
    return format;
}

QTextCharFormat characters(bool bold, double pointSize)
{
    QTextCharFormat format;
    format.setFont(documentFont(bold, pointSize));
    return format;
}

// Column widths: the first (an item's name) takes what the others leave, or all are equal.
QList<QTextLength> columnWidths(qsizetype columns, bool wideFirst)
{
    QList<QTextLength> widths;
    if (columns <= 1)
        return widths;
    if (!wideFirst) {
        for (qsizetype i = 0; i < columns; ++i)
            widths.append(
                QTextLength(QTextLength::PercentageLength, 100.0 / static_cast<double>(columns)));
        return widths;
    }
    // With two or three columns, each later one takes 18 percent: 3 columns give 64, 18, 18. From
    // four on the later ones share 60 and the first keeps 40: 4 columns give 40, 20, 20, 20.
    const double other = columns <= 3 ? 18 : 60.0 / static_cast<double>(columns - 1);
    widths.append(
        QTextLength(QTextLength::PercentageLength, 100 - other * static_cast<double>(columns - 1)));
    for (qsizetype i = 1; i < columns; ++i)
        widths.append(QTextLength(QTextLength::PercentageLength, other));
    return widths;
}

void insertTable(QTextCursor &cursor, const DocumentBlock &block, double topMargin)
{
    // Without headers there is still one column. The header count sets the width of the table:
    // extra cells in a row are left out, and missing ones become empty text through value().
    const auto columns = std::max<qsizetype>(1, block.headers.size());
    QTextTableFormat format;
    format.setLayoutDirection(Qt::RightToLeft);
    format.setHeaderRowCount(1);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // Qt lays table columns out left to right whatever the direction says, so the first
    // column is placed last to read from the right.
    QList<QTextLength> widths = columnWidths(columns, block.wideFirstColumn);
    std::reverse(widths.begin(), widths.end());
    format.setColumnWidthConstraints(widths);
    format.setCellPadding(4);
    format.setCellSpacing(0);
    format.setBorder(0.5);
    format.setBorderBrush(QColor(0x9E, 0x9E, 0x9E));
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setTopMargin(topMargin);
    QTextTable *table = cursor.insertTable(static_cast<int>(block.rows.size() + 1),
                                           static_cast<int>(columns), format);
    const QTextCharFormat bold = characters(true, 12);
    const QTextCharFormat plain = characters(false, 12);
    // Must match the reversed widths above: with 4 columns, column 0 of the block lands in cell 3
    // and column 3 in cell 0. Changing one without the other gives the wide column to the wrong
    // content.
    const auto place = [columns](int c) { return static_cast<int>(columns) - 1 - c; };
    for (int c = 0; c < columns; ++c) {
        QTextCursor cell = table->cellAt(0, place(c)).firstCursorPosition();
        cell.setBlockFormat(rightToLeft());
        cell.insertText(block.headers.value(c), bold);
    }
    for (int r = 0; r < block.rows.size(); ++r) {
        const QStringList &row = block.rows.at(r);
        for (int c = 0; c < columns; ++c) {
            QTextCursor cell = table->cellAt(r + 1, place(c)).firstCursorPosition();
            cell.setBlockFormat(rightToLeft());
            cell.insertText(row.value(c), plain);
        }
    }
    // Inserting the table left the cursor inside its first cell; without this the next block would
    // be written there.
    cursor.movePosition(QTextCursor::End);
}

// The document's text, laid out on pages of the body's size in points.
std::unique_ptr<QTextDocument> layOut(const PrintedDocument &document, QPaintDevice *metrics)
{
    auto text = std::make_unique<QTextDocument>();
    text->setDocumentMargin(0);
    text->setDefaultFont(documentFont(false, 12));
    QTextOption option = text->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setDefaultTextOption(option);

    QTextCursor cursor(text.get());
    bool first = true;
    // Gaps add up until the next text or table takes them as its top margin: gaps of 6 and 10
    // before a paragraph give 16. A gap at the end of the document is dropped.
    double gap = 0;
    for (const DocumentBlock &block : document.blocks) {
        switch (block.kind) {
        case DocumentBlock::Kind::gap:
            gap += block.gap;
            break;
        case DocumentBlock::Kind::text:
            // A new QTextDocument already holds one empty block. The first text takes it over,
            // where insertBlock would leave a blank line above.
            if (first)
                cursor.setBlockFormat(rightToLeft(gap));
            else
                cursor.insertBlock(rightToLeft(gap));
            cursor.insertText(block.text, characters(block.bold, block.pointSize));
            first = false;
            gap = 0;
            break;
        case DocumentBlock::Kind::table:
            if (first)
                cursor.setBlockFormat(rightToLeft());
            insertTable(cursor, block, gap);
            first = false;
            gap = 0;
            break;
        }
    }
    // Laid out once, after the whole text is in: a layout attached while the table fills
    // would lay the table out again for every cell.
    text->documentLayout()->setPaintDevice(metrics);
    // The metrics device has 72 dots per inch, so a layout unit is one point and page n starts at
    // n * 728.51.
    text->setPageSize(bodySize());
    return text;
}

} // namespace

bool loadDocumentFonts()
{
    // The initialiser runs on the first call and its answer is kept, so a failure is remembered
    // too and not tried again. The second file is tried even if the first fails.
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

namespace {

// The document laid out in points against a 72 dpi reference, so the preview, the printer
// and the PDF file break their pages at the same places.
struct LaidOut {
    // Member order matters: the writer points to the buffer and the text's layout points to the
    // writer. Destruction runs in reverse, so no pointer outlives its target.
    QBuffer sink;
    std::unique_ptr<QPdfWriter> metrics;
    std::unique_ptr<QTextDocument> text;
    int pages = 1;

    explicit LaidOut(const PrintedDocument &document)
    {
        loadDocumentFonts();
        sink.open(QIODevice::WriteOnly);
        metrics = std::make_unique<QPdfWriter>(&sink);
        metrics->setResolution(72);
        metrics->setPageLayout(a4Layout());
        text = layOut(document, metrics.get());
        pages = std::max(1, text->pageCount());
    }

    void drawPage(QPainter &painter, int page, double scale) const
    {
        const QSizeF body = bodySize();
        painter.save();
        // Scaling comes first so that the shift and the clip stay in points. At 300 dpi the scale
        // is 4.1667; page index 2 moves up by 1457.02 and shows the strip from there to 2185.53.
        painter.scale(scale, scale);
        painter.translate(0, -page * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(QPointF(0, page * body.height()), body);
        painter.setClipRect(context.clip);
        text->documentLayout()->draw(&painter, context);
        painter.restore();
    }
};

} // namespace

int paintDocument(const PrintedDocument &document, QPagedPaintDevice &device)
{
    const LaidOut laid(document);
    // Set before the painter starts, since the first page opens with the layout in force then. The
    // painter's origin lies inside the margins, so drawPage adds none.
    device.setPageLayout(a4Layout());
    QPainter painter(&device);
    const double scale = device.logicalDpiX() / 72.0;
    for (int page = 0; page < laid.pages; ++page) {
        if (page > 0)
            device.newPage();
        laid.drawPage(painter, page, scale);
    }
    painter.end();
    return laid.pages;
}

QList<QImage> renderPages(const PrintedDocument &document, double dpi)
{
    const LaidOut laid(document);
    const double scale = dpi / 72.0;
    // At 96 dpi the scale is 1.3333, and 481.90 by 728.51 points round to 643 by 971 pixels.
    const QSize size = (bodySize() * scale).toSize();
    QList<QImage> pages;
    for (int page = 0; page < laid.pages; ++page) {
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
        // The scope destroys the writer before the buffer it writes to, and both before the bytes
        // are returned.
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
