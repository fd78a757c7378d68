/*
 * Shows finance lines as a list at full height inside a page that scrolls. The view's setLines
 * hands the rows to the model, then fixes the widget's height from the row count and the
 * delegate's row height. When painting, the delegate reads title, subtitle and amount back through
 * the model's roles. Row height depends on the card flag alone, which lets the view work out its
 * height without measuring rows.
 */
#include "commerce/finance_lines.h"

#include "ui/record_list.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

void FinanceLinesModel::setLines(QList<FinanceLine> lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

int FinanceLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant FinanceLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const FinanceLine &line = m_lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return line.title;
    // Gives assistive tools the whole row as one text, since the display role holds the title
    // alone. An empty subtitle is left out so that no doubled bullet appears.
    case Qt::AccessibleTextRole: {
        QStringList parts{line.title};
        if (!line.subtitle.isEmpty())
            parts.append(line.subtitle);
        parts.append(line.trailing);
        return parts.join(u" • "_s);
    }
    case SubtitleRole:
        return line.subtitle;
    case TrailingRole:
        return line.trailing;
    default:
        return {};
    }
}

FinanceLineDelegate::FinanceLineDelegate(bool cards, QObject *parent)
    : QStyledItemDelegate(parent), m_cards(cards)
{}

int FinanceLineDelegate::rowHeight() const
{
    return m_cards ? 80 : 64;
}

QSize FinanceLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight()};
}

void FinanceLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const auto &theme = ui::currentTheme();
    const ui::RowLayout layout(option);
    QRect r = layout.row;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_cards) {
        // The half pixel lets the 1 px outline fall on whole pixels. The card stays 4 px inside
        // the row at top and bottom, which leaves 8 px between neighbours; r shrinks by the same 4
        // px below so that the text centres in the card.
        const QRectF card = QRectF(r).adjusted(0.5, 4.5, -0.5, -4.5);
        QPainterPath path;
        path.addRoundedRect(card, 14, 14);
        painter->fillPath(path, (option.state & QStyle::State_MouseOver) ? theme.surfaceContainer
                                                                         : theme.surface);
        painter->setPen(QPen(theme.outlineVariant, 1));
        painter->drawPath(path);
        r = r.adjusted(0, 4, 0, -4);
    } else {
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(r, theme.surfaceContainer);
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), theme.outlineVariant);
    }
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(FinanceLinesModel::SubtitleRole).toString();
    const QString trailing = index.data(FinanceLinesModel::TrailingRole).toString();

    QFont strong = option.font;
    strong.setPixelSize(15);
    strong.setBold(true);
    // Measured in the bold font the amount is drawn with, because the amount is not elided. The
    // title gets the rest, but at least 40 px: in a 400 px row with a 100 px amount box, 400 - 32
    // for the sides - 100 - 16 for the gap = 252.
    const int trailingWidth = QFontMetrics(strong).horizontalAdvance(trailing) + 8;
    const int textWidth = std::max(40, r.width() - 32 - trailingWidth - 16);
    const bool twoLines = !subtitle.isEmpty();
    // Two lines take 44 px: 22 for the title, 2 between and 20 for the subtitle. In a 64 px row
    // they start 10 px down, a single title 21 px down.
    const int titleTop =
        twoLines ? r.top() + (r.height() - 44) / 2 : r.top() + (r.height() - 22) / 2;

    QFont titleFont = option.font;
    titleFont.setPixelSize(15);
    titleFont.setBold(m_cards);
    painter->setFont(titleFont);
    painter->setPen(theme.onSurface);
    const QRect titleBox = layout.place(QRect(r.left() + 16, titleTop, textWidth, 22));
    painter->drawText(titleBox, layout.start | Qt::AlignVCenter,
                      QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, titleBox.width()));
    if (twoLines) {
        QFont body = option.font;
        body.setPixelSize(13);
        painter->setFont(body);
        painter->setPen(theme.onSurfaceVariant);
        const QRect box = layout.place(QRect(r.left() + 16, titleTop + 24, textWidth, 20));
        painter->drawText(box, layout.start | Qt::AlignVCenter,
                          QFontMetrics(body).elidedText(subtitle, Qt::ElideRight, box.width()));
    }
    painter->setFont(strong);
    painter->setPen(theme.primary);
    const QRect amountBox =
        layout.place(QRect(r.right() - 16 - trailingWidth, r.top(), trailingWidth, r.height()));
    painter->drawText(amountBox, layout.end | Qt::AlignVCenter, trailing);
    painter->restore();
}

FinanceLinesView::FinanceLinesView(bool cards, const QString &objectName,
                                   const QString &accessibleName, QWidget *parent)
    : QListView(parent)
{
    setObjectName(objectName);
    setAccessibleName(accessibleName);
    m_model = new FinanceLinesModel(this);
    // Parented to the view because setItemDelegate does not take ownership.
    m_delegate = new FinanceLineDelegate(cards, this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    ui::setUpRecordList(this);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Valid as long as rowHeight gives the same answer for each row of a view.
    setUniformItemSizes(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(u"QListView { background: transparent; border: none; }"_s);
}

void FinanceLinesView::setLines(QList<FinanceLine> lines)
{
    // The model goes first because sizeHint counts its rows. Five card lines give 5 * 80 = 400 px;
    // an empty list gives a height of 0.
    m_model->setLines(std::move(lines));
    updateGeometry();
    setFixedHeight(sizeHint().height());
}

QSize FinanceLinesView::sizeHint() const
{
    return {200, m_model->rowCount() * m_delegate->rowHeight()};
}

} // namespace selvaro::commerce
