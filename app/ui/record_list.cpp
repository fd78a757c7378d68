#include "ui/record_list.h"

#include <QListView>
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

const QJsonObject *RecordListModel::recordAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return nullptr;
    return &m_records.at(index.row());
}

void setUpRecordList(QListView *list)
{
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

RowLayout::RowLayout(const QStyleOptionViewItem &option)
    : row(option.rect),
      rtl(option.direction == Qt::RightToLeft),
      start(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft)),
      end(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight))
{
}

QRect RowLayout::place(QRect box) const
{
    if (rtl)
        box.moveLeft(row.left() + (row.right() - box.right()));
    return box;
}

} // namespace selvaro::ui
