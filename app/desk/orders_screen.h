#pragma once

#include "rules/order_desk_rules.h"
#include "ui/record_list.h"

#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <QCoroTask>

#include <array>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace selvaro {
class Clock;
}
namespace selvaro::platform {
struct Services;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::desk {

class OrderDetail;

// The orders the list shows, one row per order record, with the order selected on the desk.
class OrdersListModel final : public ui::RecordListModel
{
    Q_OBJECT
public:
    enum Role { OrderRole = RecordRole, IdRole, FoundRole };

    explicit OrdersListModel(const Clock &clock, QObject *parent = nullptr);
    // Row by row: the view keeps its place and its current row.
    void setOrders(const QList<QJsonObject> &orders) { updateRecords(orders); }
    // Orders found on the server by a search, marked in their rows.
    void setFoundIds(const QSet<QString> &ids) { m_found = ids; }
    const QList<QJsonObject> &orders() const { return records(); }
    void setSelectedId(const QString &id);
    const Clock &clock() const { return m_clock; }
    const QString &selectedId() const { return m_selectedId; }

protected:
    QVariant recordData(const QJsonObject &order, int role) const override;

private:
    const Clock &m_clock;
    QString m_selectedId;
    QSet<QString> m_found;
};

// Paints one order: patient; status badge, age, id and the legacy note; the total at the end.
class OrderRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// Section 0: the loaded orders, searchable, filtered by status and sorted by their send time,
// three counters, paging from the server, and the selected order's detail beside the list
// (below it on a narrow desk).
class OrdersScreen final : public QWidget
{
    Q_OBJECT
public:
    OrdersScreen(workspace::PharmacyWorkspace &workspace, const platform::Services &services,
                 QWidget *parent = nullptr);

    OrdersListModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    OrderDetail *detail() const;
    const OrdersQuery &query() const { return m_query; }
    const QString &selectedId() const { return m_selectedId; }
    bool sideBySide() const { return m_sideBySide; }

    void setQuery(const QString &text);
    void setFilter(OrdersFilter filter);
    void toggleSort();
    // What tapping a row does.
    void chooseOrder(const QString &id);
    // Follows the workspace: the outside selection, the list, the counters and the detail.
    void sync();

    static constexpr int kSideBySideWidth = 700;

public Q_SLOTS:
    void restyle();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _refreshList();
    // A search that finds nothing loaded asks the server; an answer to an older query is dropped.
    QCoro::Task<> _searchServer();
    void _refreshDetail();
    void _refreshCounts();
    void _refreshPlaceholder();
    void _layOut();

    workspace::PharmacyWorkspace &m_workspace;
    const platform::Services &m_services;
    OrdersQuery m_query;
    QString m_selectedId;
    bool m_followSelection = false;
    PreparedOrders m_prepared;
    bool m_sideBySide = true;

    QLineEdit *m_search;
    QToolButton *m_sort;
    QComboBox *m_filter;
    std::array<QWidget *, 3> m_pills{}; // active, ready, loaded
    QLabel *m_note;
    QLabel *m_serverNote;
    QTimer *m_serverSearch;
    OrdersListModel *m_model;
    QListView *m_list;
    QStackedWidget *m_listStack;
    QPushButton *m_loadMore;
    QWidget *m_listPanel;
    QWidget *m_detailPanel;
    QStackedWidget *m_detailStack;
    QBoxLayout *m_split;
    QPointer<OrderDetail> m_detail;
};

} // namespace selvaro::desk
