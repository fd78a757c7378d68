#include "ui/record_rows.h"

#include "ui/icons.h"
#include "ui/record_list.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace selvaro::ui {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kPad = 12;
constexpr int kTitleHeight = 24;
constexpr int kLineHeight = 20;
constexpr int kCheck = 20;
constexpr int kIllustration = 52;

} // namespace

void RowViewModel::setRows(QList<RowView> rows)
{
    if (rows.size() == m_rows.size()) {
        m_rows = std::move(rows);
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int RowViewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RowViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const RowView &v = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return v.title;
    case Qt::AccessibleTextRole:
        return QStringList(QStringList{v.title} + v.chips + v.lines).join(u" • "_s);
    case Qt::ToolTipRole:
        return v.tooltip.isEmpty() ? QVariant() : QVariant(v.tooltip);
    case Qt::CheckStateRole:
        return v.checkable ? QVariant(v.checked ? Qt::Checked : Qt::Unchecked) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags RowViewModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const RowView &v = m_rows.at(index.row());
    if (v.checkable && v.checkEnabled)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool RowViewModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    Q_EMIT checkRequested(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QSize RowViewDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const RowViewModel *>(index.model());
    const int lines = model ? int(model->rows().at(index.row()).lines.size()) : 0;
    const bool illustration = model && model->rows().at(index.row()).illustration;
    const int height = kPad * 2 + kTitleHeight + lines * kLineHeight;
    return {option.rect.width(), std::max(height, illustration ? kIllustration + kPad * 2 : 0)};
}

QRect RowViewDelegate::checkRect(const QStyleOptionViewItem &option)
{
    const RowLayout layout(option);
    return layout.place(
        QRect(layout.row.left() + kPad, layout.row.top() + kPad + 2, kCheck, kCheck));
}

QRect RowViewDelegate::illustrationRect(const QStyleOptionViewItem &option, const RowView &view)
{
    const RowLayout layout(option);
    const int x = layout.row.left() + kPad + (view.checkable ? kCheck + kPad : 0);
    return layout.place(QRect(x, layout.row.top() + kPad, kIllustration, kIllustration));
}

void RowViewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const auto *model = qobject_cast<const RowViewModel *>(index.model());
    if (!model)
        return;
    const RowView &v = model->rows().at(index.row());
    const auto &theme = currentTheme();
    const RowLayout layout(option);
    const QRect r = layout.row;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected)
        painter->fillRect(r, theme.secondaryContainer);
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, theme.surfaceContainer);
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), theme.outlineVariant);

    int x = r.left() + kPad;
    if (v.checkable) {
        const QRect box = layout.place(QRect(x, r.top() + kPad + 2, kCheck, kCheck));
        QPainterPath path;
        path.addRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 4, 4);
        const QColor colour = v.checkEnabled ? theme.primary : theme.outlineVariant;
        if (v.checked) {
            painter->fillPath(path, colour);
            painter->setFont(icons::font(16));
            painter->setPen(theme.onPrimary);
            painter->drawText(box, Qt::AlignCenter, icons::text(icons::check));
        } else {
            painter->setPen(QPen(colour, 2));
            painter->drawPath(path);
        }
        x += kCheck + kPad;
    }
    if (v.illustration) {
        if (!v.customIllustration) {
            const QRect box = illustrationRect(option, v);
            QPainterPath path;
            path.addRoundedRect(QRectF(box), 12, 12);
            painter->fillPath(path, theme.primaryContainer);
            painter->setFont(icons::font(28));
            painter->setPen(theme.onPrimaryContainer);
            painter->drawText(box, Qt::AlignCenter, icons::text(icons::medication));
        }
        x += kIllustration + kPad;
    }
    const int width = r.right() - kPad - x;
    QFont title = option.font;
    title.setPixelSize(15);
    title.setBold(true);
    painter->setFont(title);
    painter->setPen(theme.onSurface);
    const QFontMetrics tm(title);
    int chipsWidth = 0;
    QFont chip = option.font;
    chip.setPixelSize(12);
    chip.setBold(true);
    const QFontMetrics cm(chip);
    for (const QString &c : v.chips)
        chipsWidth += cm.horizontalAdvance(c) + 20 + 8;
    const int titleWidth =
        std::max(40, std::min(tm.horizontalAdvance(v.title) + 4, width - chipsWidth));
    const QRect titleBox = layout.place(QRect(x, r.top() + kPad, titleWidth, kTitleHeight));
    painter->drawText(titleBox, layout.start,
                      tm.elidedText(v.title, Qt::ElideRight, titleBox.width()));
    int cx = x + titleWidth + 8;
    painter->setFont(chip);
    for (const QString &c : v.chips) {
        const int w = cm.horizontalAdvance(c) + 20;
        if (cx + w > r.right() - kPad)
            break;
        const QRect box = layout.place(QRect(cx, r.top() + kPad + 1, w, 22));
        QPainterPath pill;
        pill.addRoundedRect(QRectF(box), 11, 11);
        painter->fillPath(pill, theme.primaryContainer);
        painter->setPen(theme.onPrimaryContainer);
        painter->drawText(box, Qt::AlignCenter, c);
        cx += w + 8;
    }
    QFont meta = option.font;
    meta.setPixelSize(13);
    painter->setFont(meta);
    painter->setPen(theme.onSurfaceVariant);
    const QFontMetrics mm(meta);
    int y = r.top() + kPad + kTitleHeight;
    for (const QString &line : v.lines) {
        const QRect box = layout.place(QRect(x, y, width, kLineHeight));
        painter->drawText(box, layout.start, mm.elidedText(line, Qt::ElideRight, box.width()));
        y += kLineHeight;
    }
    painter->restore();
}

bool RowViewDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                  const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!(model->flags(index) & Qt::ItemIsUserCheckable))
        return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            checkRect(option).adjusted(-6, -6, 6, 6).contains(mouse->position().toPoint()))
            return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space || key->key() == Qt::Key_Select)
            return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    return false;
}

QListView *makeRowList(RowViewModel *model, const QString &objectName,
                       const QString &accessibleName, QWidget *parent)
{
    QListView *list =
        makeRecordList(objectName, accessibleName, model, new RowViewDelegate, parent);
    list->setUniformItemSizes(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return list;
}

} // namespace selvaro::ui
