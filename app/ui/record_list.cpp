#include "ui/record_list.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QHash>
#include <QItemSelectionModel>
#include <QJsonValue>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace selvaro::ui {

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

void RecordListModel::setRecords(const QList<QJsonObject> &records)
{
    if (records.constData() == m_records.constData() && records.size() == m_records.size())
        return;
    beginResetModel();
    m_records = records;
    endResetModel();
}

namespace {

QString recordId(const QJsonObject &record)
{
    const QJsonValue id = record.value(QLatin1String("id"));
    return id.isString() ? id.toString() : id.toVariant().toString();
}

} // namespace

void RecordListModel::updateRecords(const QList<QJsonObject> &records)
{
    if (records.constData() == m_records.constData() && records.size() == m_records.size())
        return;
    if (m_records.isEmpty() || records.isEmpty()) {
        setRecords(records);
        return;
    }
    QHash<QString, qsizetype> next;
    next.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        next.insert(recordId(records[i]), i);
    if (next.size() != records.size()) { // ids that repeat cannot be followed row by row
        setRecords(records);
        return;
    }

    // The rows kept must stand in the same order as in the new list; otherwise (a new sort)
    // the rows are laid out anew.
    qsizetype last = -1;
    for (const QJsonObject &record : std::as_const(m_records)) {
        const auto it = next.constFind(recordId(record));
        if (it == next.cend())
            continue;
        if (*it < last) {
            setRecords(records);
            return;
        }
        last = *it;
    }

    // 1. Rows gone, from the end, one run at a time.
    for (qsizetype i = m_records.size() - 1; i >= 0;) {
        if (next.contains(recordId(m_records[i]))) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first > 0 && !next.contains(recordId(m_records[first - 1])))
            --first;
        beginRemoveRows({}, int(first), int(i));
        m_records.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }
    // 2. Rows new, in the new order, one run at a time; what stays is already in order.
    qsizetype row = 0;
    for (qsizetype i = 0; i < records.size();) {
        if (row < m_records.size() && recordId(m_records[row]) == recordId(records[i])) {
            m_records[row] = records[i];
            ++row;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < records.size() &&
               !(row < m_records.size() && recordId(m_records[row]) == recordId(records[end])))
            ++end;
        beginInsertRows({}, int(row), int(row + end - i - 1));
        for (qsizetype k = i; k < end; ++k)
            m_records.insert(row + (k - i), records[k]);
        endInsertRows();
        row += end - i;
        i = end;
    }
    // 3. Content: the new list itself (shared with the caller), every row repainted.
    m_records = records;
    if (!m_records.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_records.size()) - 1));
}

QString RecordListModel::idAt(int row) const
{
    return row >= 0 && row < m_records.size() ? recordId(m_records[row]) : QString();
}

int RecordListModel::rowOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        if (recordId(m_records[i]) == id)
            return int(i);
    }
    return -1;
}

void keepTopRow(QListView *list, const std::function<void()> &change)
{
    const auto *model = qobject_cast<const RecordListModel *>(list->model());
    QScrollBar *bar = list->verticalScrollBar();
    const QModelIndex top = list->indexAt(QPoint(list->viewport()->width() / 2, 0));
    const QString id =
        model && top.isValid() && bar->value() > 0 ? model->idAt(top.row()) : QString();
    const int y = top.isValid() ? list->visualRect(top).top() : 0;
    change();
    if (id.isEmpty())
        return;
    const int row = model->rowOf(id);
    if (row < 0)
        return;
    list->doItemsLayout();
    const int moved = list->visualRect(model->index(row)).top() - y;
    if (moved != 0)
        bar->setValue(bar->value() + moved);
}

const QJsonObject *RecordListModel::recordAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return nullptr;
    return &m_records.at(index.row());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    const QJsonObject *record = recordAt(index);
    if (!record)
        return {};
    if (role == RecordRole)
        return QVariant::fromValue(*record);
    return recordData(*record, role);
}

void setUpRecordList(QListView *list)
{
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QListView *makeRecordList(const QString &objectName, const QString &accessibleName,
                          QAbstractItemModel *model, QAbstractItemDelegate *delegate,
                          QWidget *parent)
{
    auto *list = new QListView(parent);
    list->setObjectName(objectName);
    list->setAccessibleName(accessibleName);
    list->setModel(model);
    if (!delegate->parent())
        delegate->setParent(list);
    list->setItemDelegate(delegate);
    setUpRecordList(list);
    return list;
}

namespace {

// Catches the list's context-menu requests, from the mouse on the rows and from the keyboard
// on the list.
class RowMenuFilter final : public QObject
{
public:
    RowMenuFilter(QAbstractItemView *list, QString menuName, RowMenuFill fill)
        : QObject(list), m_list(list), m_menuName(std::move(menuName)), m_fill(std::move(fill))
    {
        list->setContextMenuPolicy(Qt::DefaultContextMenu);
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ContextMenu)
            return false;
        auto *request = static_cast<QContextMenuEvent *>(event);
        const bool keyboard = request->reason() == QContextMenuEvent::Keyboard;
        QModelIndex row;
        QPoint at;
        if (keyboard) {
            row = m_list->currentIndex();
            if (!row.isValid() && m_list->model() && m_list->model()->rowCount() > 0)
                row = m_list->model()->index(0, 0);
            at = m_list->viewport()->mapToGlobal(m_list->visualRect(row).center());
        } else {
            const QPoint local = watched == m_list->viewport()
                                     ? request->pos()
                                     : m_list->viewport()->mapFrom(m_list, request->pos());
            row = m_list->indexAt(local);
            at = request->globalPos();
        }
        request->accept();
        if (row.isValid())
            open(row, at, keyboard);
        return true;
    }

    void open(const QModelIndex &row, const QPoint &at, bool keyboard)
    {
        m_list->setCurrentIndex(row);
        if (keyboard)
            m_list->scrollTo(row);
        auto *menu = new QMenu(m_list);
        menu->setObjectName(m_menuName);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QString title = row.data(Qt::AccessibleTextRole).toString();
        if (title.isEmpty())
            title = row.data(Qt::DisplayRole).toString();
        menu->setTitle(title.section(u'\n', 0, 0));
        menu->setAccessibleName(menu->title());
        m_fill(*menu, row);
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        menu->popup(at);
        if (!keyboard)
            return;
        for (QAction *action : menu->actions()) {
            if (action->isEnabled() && !action->isSeparator()) {
                menu->setActiveAction(action);
                break;
            }
        }
    }

private:
    QAbstractItemView *m_list;
    QString m_menuName;
    RowMenuFill m_fill;
};

} // namespace

void attachRowMenu(QAbstractItemView *list, const QString &menuName, RowMenuFill fill)
{
    new RowMenuFilter(list, menuName, std::move(fill));
}

void chooseRowsBySelection(QAbstractItemView *list,
                           std::function<void(const QModelIndex &row)> choose)
{
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    QItemSelectionModel *selection = list->selectionModel();
    // The selected row follows the current one, so the bus reads what the keyboard is on.
    QObject::connect(selection, &QItemSelectionModel::currentChanged, list,
                     [selection](const QModelIndex &current) {
                         if (current.isValid() && !selection->isSelected(current))
                             selection->select(current, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
                     });
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, list,
                     [list, selection, choose = std::move(choose)](const QItemSelection &chosen) {
                         if (chosen.indexes().isEmpty())
                             return;
                         // The keyboard and the mouse move the current row, which the view
                         // handles itself; a selection made elsewhere chooses the row.
                         const QModelIndex row = chosen.indexes().constFirst();
                         if (selection->currentIndex() == row)
                             return;
                         selection->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
                         list->scrollTo(row);
                         if (choose)
                             choose(row);
                     });
}

RowLayout::RowLayout(const QStyleOptionViewItem &option)
    : row(option.rect),
      rtl(option.direction == Qt::RightToLeft),
      start(QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter)),
      end(QStyle::visualAlignment(option.direction, Qt::AlignRight | Qt::AlignVCenter)),
      m_direction(option.direction)
{
}

QRect RowLayout::place(QRect box) const
{
    return QStyle::visualRect(m_direction, row, box);
}

} // namespace selvaro::ui
