#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QRect>

class QListView;
class QStyleOptionViewItem;

namespace selvaro::ui {

// Back-end records as a list model, one row per record, kept as the workspace holds them:
// the list is implicitly shared, so a change of the workspace costs one comparison.
class RecordListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;

protected:
    // Resets only when handed a different list.
    void setRecords(const QList<QJsonObject> &records);
    // Takes the list without any signal: for a subclass that announces the change itself
    // (beginInsertRows ... endInsertRows around this call).
    void setRecordsQuietly(const QList<QJsonObject> &records) { m_records = records; }
    const QList<QJsonObject> &records() const { return m_records; }
    // The record at the index, or null when the index is not one of this model's rows.
    const QJsonObject *recordAt(const QModelIndex &index) const;

private:
    QList<QJsonObject> m_records;
};

// The look every record list on the desk shares: hover follows the mouse, rows are not
// selected by the view (the desk marks what is chosen itself) and never scroll sideways.
void setUpRecordList(QListView *list);

// Where a delegate paints inside one row: boxes are laid out left to right, then mirrored
// when the row reads right to left. Alignments are absolute, as the boxes are already
// mirrored by hand.
struct RowLayout
{
    explicit RowLayout(const QStyleOptionViewItem &option);
    QRect place(QRect box) const;

    QRect row;
    bool rtl;
    Qt::Alignment start;
    Qt::Alignment end;
};

} // namespace selvaro::ui
