#pragma once

#include "ui/record_list.h"

#include <QCoroTask>
#include <QHash>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::records {

// The loaded chats, filtered by the search text.
class ChatListModel final : public ui::RecordListModel
{
    Q_OBJECT
public:
    enum Role { OpenRole = RecordRole + 1 };
    using ui::RecordListModel::RecordListModel;
    void setRows(const QList<QJsonObject> &rows, const QString &openChatId);

protected:
    QVariant recordData(const QJsonObject &row, int role) const override;

private:
    QString m_openChatId;
};

// The open chat's messages, oldest first. A new list that only adds older messages in front
// (or newer ones behind) is inserted, not reset, so the view keeps its place.
class MessageListModel final : public ui::RecordListModel
{
    Q_OBJECT
public:
    enum Role { OwnRole = RecordRole + 1, IdRole };
    enum class Change { none, reset, prepended, appended };
    using ui::RecordListModel::RecordListModel;
    Change setMessages(const QList<QJsonObject> &rows, const QString &uid);

protected:
    QVariant recordData(const QJsonObject &row, int role) const override;

private:
    QString m_uid;
};

// A chat row: the patient's name and up to two lines of the last message.
class ChatRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A message bubble: own messages at the right edge on the primary colour, the patient's at
// the left edge; each text laid out in its own direction (an Arabic message right to left, a
// Latin one left to right), whatever the desk's direction.
class MessageBubbleDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int kMaxBubbleWidth = 460;
    static constexpr int kPadding = 16;
    static constexpr int kGap = 5;

private:
    // The laid-out size of each message's text at the current width: a long chat is laid
    // out again whenever rows are inserted, and a message's text never changes.
    QSize textSizeOf(const QModelIndex &index, const QFont &font, int width) const;
    struct Measured {
        QString text;
        QSize size;
    };
    mutable QHash<QString, Measured> m_sizes;  // by message id
    mutable int m_sizesWidth = -1;
    mutable QFont m_sizesFont;
};

// Desk section 2: the chats on one side, the open conversation with its reply row on the other.
class MessagesScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit MessagesScreen(workspace::PharmacyWorkspace &workspace, QWidget *parent = nullptr);
    ~MessagesScreen() override;

    QCoro::Task<> openChat(QString chatId);
    QCoro::Task<> send();

    ChatListModel *chatModel() const { return m_chatModel; }
    MessageListModel *messageModel() const { return m_messageModel; }
    QListView *messageList() const { return m_messages; }
    QPlainTextEdit *replyField() const { return m_reply; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _syncChats();
    void _syncConversation();
    void _syncActions();
    void _limitReply();

    workspace::PharmacyWorkspace &m_workspace;
    QString m_search;
    QHash<QString, QString> m_unsent;
    QString m_shownChatId;
    bool m_sendingHere = false;

    QLineEdit *m_searchField;
    ChatListModel *m_chatModel;
    QListView *m_chats;
    QStackedWidget *m_chatStack;
    QPushButton *m_moreChats;
    QStackedWidget *m_conversationStack;
    QLabel *m_title;
    QPushButton *m_older;
    MessageListModel *m_messageModel;
    QListView *m_messages;
    QPlainTextEdit *m_reply;
    QLabel *m_counter;
    QLabel *m_replyError;
    QPushButton *m_send;
};

} // namespace selvaro::records
