#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QStyledItemDelegate>

class QListView;

namespace selvaro::ui {

// What one line of a business list shows: a title, small chips beside it, secondary lines
// below, and optionally a check box and a leading illustration. Screens turn their records
// into these with their rules; the list paints them without knowing the records.
struct RowView {
    QString title;
    QStringList chips;
    QStringList lines;
    bool checkable = false;
    bool checked = false;
    bool checkEnabled = false;
    bool illustration = false;
    // The illustration's box is kept free: the screen's own delegate paints a picture there.
    bool customIllustration = false;
    QString tooltip;
};

class RowViewModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<RowView> rows);
    const QList<RowView> &rows() const { return m_rows; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

Q_SIGNALS:
    // The pharmacist ticked or cleared a row's box; the screen decides and sets the rows anew.
    void checkRequested(int row, bool checked);

private:
    QList<RowView> m_rows;
};

class RowViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    static QRect checkRect(const QStyleOptionViewItem &option);
    // Where a row's illustration goes (right to left already applied).
    static QRect illustrationRect(const QStyleOptionViewItem &option, const RowView &view);
};

// A list of row views with one current row (what the action bar under it acts on).
QListView *makeRowList(RowViewModel *model, const QString &objectName,
                       const QString &accessibleName, QWidget *parent);

} // namespace selvaro::ui
