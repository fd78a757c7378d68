#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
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

// The loaded orders as a list model: one row per order record, kept as the workspace holds
// them (the list is implicitly shared, so a change of the workspace costs one comparison).
class OrdersListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { OrderRole = Qt::UserRole + 1, IdRole, SearchTextRole };

    explicit OrdersListModel(const Clock &clock, QObject *parent = nullptr);
    // Resets only when the workspace handed out a different list.
    void setOrders(const QList<QJsonObject> &orders);
    void setSelectedId(const QString &id);
    const Clock &clock() const { return m_clock; }
    const QString &selectedId() const { return m_selectedId; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const Clock &m_clock;
    QList<QJsonObject> m_orders;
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
