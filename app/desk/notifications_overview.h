#pragma once

#include "ui/record_list.h"

#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QListView;
class QStackedWidget;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::desk {

// The folded notifications as a list model.
class NotificationsListModel final : public ui::RecordListModel
{
    Q_OBJECT
public:
    enum Role { RecordRole = Qt::UserRole + 1 };
    using ui::RecordListModel::RecordListModel;
    void setRows(const QList<QJsonObject> &rows) { setRecords(rows); }
    QVariant data(const QModelIndex &index, int role) const override;
};

// Paints one notification: unread dot, title, body and the order's short code.
class NotificationRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The notifications section's body until the notifications panel joins the desk: the loaded
// notifications; choosing one that names an order opens it through the desk's open-order
// action.
class NotificationsOverview final : public QWidget
{
    Q_OBJECT
public:
    using OpenOrder = std::function<void(const QString &orderId, const QString &notificationId)>;
    NotificationsOverview(workspace::PharmacyWorkspace &workspace, OpenOrder openOrder,
                          QWidget *parent = nullptr);
    void sync();
    NotificationsListModel *model() const { return m_model; }

private:
    workspace::PharmacyWorkspace &m_workspace;
    OpenOrder m_openOrder;
    NotificationsListModel *m_model;
    QListView *m_list;
    QStackedWidget *m_stack;
};

} // namespace selvaro::desk
