#pragma once

#include "ui/record_list.h"

#include <QHash>
#include <QJsonObject>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::desk {

// The notifications shown, one row per (already collapsed) notification, with the loaded
// orders they name so a card shows the order's present status.
class NotificationsListModel final : public ui::RecordListModel
{
    Q_OBJECT
public:
    enum Role { OrderRole = RecordRole + 1 };
    using ui::RecordListModel::RecordListModel;
    void setRows(const QList<QJsonObject> &rows) { updateRecords(rows); }
    void setOrders(const QList<QJsonObject> &orders);
    // The loaded order the row names, or null.
    const QJsonObject *orderFor(const QJsonObject &notification) const;
    QJsonObject rowAt(int row) const;

protected:
    QVariant recordData(const QJsonObject &record, int role) const override;

private:
    QHash<QString, QJsonObject> m_orders;
};

// Paints one notification card: the round badge, the title line with its tags, the body and
// the date, and the card's buttons at its end; a press on a button asks for its action.
class NotificationCardDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Button { open, read };
    using QStyledItemDelegate::QStyledItemDelegate;
    void setCanAct(bool canAct) { m_canAct = canAct; }
    bool canAct() const { return m_canAct; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where a card's button stands inside its row.
    static QRect buttonRect(const QRect &row, Qt::LayoutDirection direction, Button button);

Q_SIGNALS:
    void buttonClicked(const QModelIndex &index,
                       selvaro::desk::NotificationCardDelegate::Button button);

private:
    bool m_canAct = false;
};

// Section 11: the pharmacy's notifications, one card per order, all or only the unread ones,
// marking read, opening the order a notification is about and paging older notifications.
class PharmacyNotifications final : public QWidget
{
    Q_OBJECT
public:
    using OpenOrder = std::function<void(const QString &orderId, const QString &notificationId)>;
    PharmacyNotifications(workspace::PharmacyWorkspace &workspace, OpenOrder openOrder,
                          QWidget *parent = nullptr);

    bool unreadOnly() const { return m_unreadOnly; }
    void setUnreadOnly(bool unreadOnly);
    NotificationsListModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    NotificationCardDelegate *delegate() const { return m_delegate; }
    // What a card's buttons do.
    void openNotification(const QJsonObject &notification);
    void markRead(const QJsonObject &notification);
    void sync();

public Q_SLOTS:
    void restyle();

private:
    void _syncEnabled();

    workspace::PharmacyWorkspace &m_workspace;
    OpenOrder m_openOrder;
    bool m_unreadOnly = false;
    NotificationsListModel *m_model;
    NotificationCardDelegate *m_delegate;
    QLabel *m_count;
    QPushButton *m_all;
    QPushButton *m_unread;
    QPushButton *m_markAll;
    QListView *m_list;
    QPushButton *m_older;
    QLabel *m_empty;
    QStackedWidget *m_stack;
};

} // namespace selvaro::desk
