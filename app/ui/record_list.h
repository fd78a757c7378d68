#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QAbstractItemView;
class QListView;
class QMenu;
class QModelIndex;
class QStyleOptionViewItem;

namespace selvaro::ui {

// Back-end records as a list model, one row per record, kept as the workspace holds them:
// the list is implicitly shared, so a change of the workspace costs one comparison.
class RecordListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // A row's record itself; a subclass numbers its own roles after it.
    static constexpr int RecordRole = Qt::UserRole + 1;
    int rowCount(const QModelIndex &parent = {}) const override;
    // The record under RecordRole, every other role from recordData; nothing for an index
    // that is not one of the rows.
    QVariant data(const QModelIndex &index, int role) const override;
    // The "id" of a row, and the row of an id (-1 when no row has it).
    QString idAt(int row) const;
    int rowOf(const QString &id) const;

protected:
    // Resets only when handed a different list.
    void setRecords(const QList<QJsonObject> &records);
    // Moves to the new list row by row: rows gone are removed, rows new are inserted, the rest
    // are announced as changed, so a view keeps its scroll position and its current row. Only
    // when the rows kept changed their order is the model reset. Rows are matched by "id".
    void updateRecords(const QList<QJsonObject> &records);
    // Takes the list without any signal: for a subclass that announces the change itself
    // (beginInsertRows ... endInsertRows around this call).
    void setRecordsQuietly(const QList<QJsonObject> &records) { m_records = records; }
    const QList<QJsonObject> &records() const { return m_records; }
    // The record at the index, or null when the index is not one of this model's rows.
    const QJsonObject *recordAt(const QModelIndex &index) const;
    // What a row shows under a role other than RecordRole.
    virtual QVariant recordData(const QJsonObject &record, int role) const = 0;

private:
    QList<QJsonObject> m_records;
};

// Runs `change` (which updates the list's RecordListModel) and keeps the row at the top of a
// scrolled view where it stood, so rows that came in or left above it do not move what the
// user is looking at. A view at its top stays at its top and shows what came in there.
void keepTopRow(QListView *list, const std::function<void()> &change);

// The look every record list on the desk shares: hover follows the mouse, rows are not
// selected by the view (the desk marks what is chosen itself) and never scroll sideways.
void setUpRecordList(QListView *list);
// A record list with that look, named for tests and for assistive technology, showing `model`
// through `delegate` (which the list owns unless it has an owner already).
QListView *makeRecordList(const QString &objectName, const QString &accessibleName,
                          QAbstractItemModel *model, QAbstractItemDelegate *delegate,
                          QWidget *parent);

// A list's row menu: a right click on a row, and the context-menu key (or Shift+F10) on the
// current row, open it; `fill` adds the row's actions (a menu left empty is not shown). A
// menu opened from the keyboard starts on its first action that can be run, so a screen
// reader announces where it is.
using RowMenuFill = std::function<void(QMenu &menu, const QModelIndex &row)>;
void attachRowMenu(QAbstractItemView *list, const QString &menuName, RowMenuFill fill);

// Lets assistive technology choose rows through the list's selection (the accessible table's
// row selection on the bus): the list keeps one selected row, the current one, and a row
// selected from outside (not by moving the current row) becomes the current row and runs
// `choose` (none: it only becomes current). The delegates still draw what is chosen
// themselves.
void chooseRowsBySelection(QAbstractItemView *list,
                           std::function<void(const QModelIndex &row)> choose = {});

// Where a delegate paints inside one row: boxes are laid out from the leading edge as if the
// row read left to right, and the style places them for the row's direction (visualRect);
// start and end are the style's visual alignments of the leading and trailing edge.
struct RowLayout
{
    explicit RowLayout(const QStyleOptionViewItem &option);
    QRect place(QRect box) const;

    QRect row;
    bool rtl;
    Qt::Alignment start;
    Qt::Alignment end;

private:
    Qt::LayoutDirection m_direction;
};

} // namespace selvaro::ui
