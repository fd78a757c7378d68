#pragma once

#include "ui/record_list.h"

#include <QStyledItemDelegate>
#include <QWidget>

class QLineEdit;
class QListView;
class QSortFilterProxyModel;
class QLabel;
class QStackedWidget;

namespace selvaro {
class Clock;
struct Timings;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::desk {

// The loaded orders as a list model, one row per order record, with the order the workspace
// has selected.
class OrdersListModel final : public ui::RecordListModel
{
    Q_OBJECT
public:
    enum Role { OrderRole = Qt::UserRole + 1, IdRole, SearchTextRole };

    explicit OrdersListModel(const Clock &clock, QObject *parent = nullptr);
    // Resets only when the workspace handed out a different list.
    void setOrders(const QList<QJsonObject> &orders) { setRecords(orders); }
    void setSelectedId(const QString &id);
    const Clock &clock() const { return m_clock; }
    const QString &selectedId() const { return m_selectedId; }

    QVariant data(const QModelIndex &index, int role) const override;

private:
    const Clock &m_clock;
    QString m_selectedId;
};

// Paints one order: patient, short code, status pill and age, mirrored for right to left.
class OrderRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The orders section's body until the full orders screen joins the desk: a searchable list
// of the loaded orders; choosing one selects it in the workspace.
class OrdersOverview final : public QWidget
{
    Q_OBJECT
public:
    OrdersOverview(workspace::PharmacyWorkspace &workspace, const Timings &timings,
                   const Clock &clock, QWidget *parent = nullptr);
    OrdersListModel *model() const { return m_model; }
    void sync();

private:
    workspace::PharmacyWorkspace &m_workspace;
    OrdersListModel *m_model;
    QSortFilterProxyModel *m_filter;
    QLineEdit *m_search;
    QListView *m_list;
    QStackedWidget *m_stack;
    QLabel *m_count;
};

} // namespace selvaro::desk
