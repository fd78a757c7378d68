#include "records/messages_screen.h"

#include "common/json_fields.h"
#include "rules/order_format.h"
#include "rules/records_rules.h"
#include "ui/builders.h"
#include "ui/empty_panel.h"
#include "ui/icons.h"
#include "ui/record_list.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QAbstractItemView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace selvaro::records {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;

namespace {

QString idOf(const QJsonObject &row)
{
    return textOf(row, u"id"_s);
}

// The ids of rows[from, from + count) equal the ids of other's rows, in order.
bool sameIds(const QList<QJsonObject> &rows, qsizetype from, const QList<QJsonObject> &other)
{
    for (qsizetype i = 0; i < other.size(); ++i) {
        if (idOf(rows.at(from + i)) != idOf(other.at(i)) || idOf(other.at(i)).isEmpty())
            return false;
    }
    return true;
}

QFont messageFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(ui::kBodyPx);
    return font;
}

// The text option of one message: its own direction, wrapped, aligned to its start.
QTextOption messageOption(const QString &text)
{
    const bool rtl = text.isRightToLeft();
    QTextOption option;
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The size the text takes when wrapped at width.
QSizeF textSize(const QString &text, const QFont &font, qreal width)
{
    QTextLayout layout(text, font);
    layout.setTextOption(messageOption(text));
    layout.beginLayout();
    qreal height = 0;
    qreal widest = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {std::ceil(widest), std::ceil(std::max(height, QFontMetricsF(font).height()))};
}

// The width messages are laid out in: the list's viewport, whatever rectangle the view hands
// the delegate for measuring.
int viewWidth(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

int bubbleTextWidth(int viewWidth)
{
    return std::max(60, std::min(MessageBubbleDelegate::kMaxBubbleWidth, viewWidth - 40)
                            - 2 * MessageBubbleDelegate::kPadding);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Models

void ChatListModel::setRows(const QList<QJsonObject> &rows, const QString &openChatId)
{
    const bool openMoved = openChatId != m_openChatId;
    m_openChatId = openChatId;
    updateRecords(rows);
    if (openMoved && rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {OpenRole});
}

QVariant ChatListModel::recordData(const QJsonObject &row, int role) const
{
    switch (role) {
    case OpenRole:
        return idOf(row) == m_openChatId && !m_openChatId.isEmpty();
    case Qt::DisplayRole:
        return chatTitle(row);
    case Qt::AccessibleTextRole:
        return QString(chatTitle(row) + u"، "_s + textOf(row, u"lastMessage"_s));
    default:
        return {};
    }
}

MessageListModel::Change MessageListModel::setMessages(const QList<QJsonObject> &rows,
                                                       const QString &uid)
{
    const QList<QJsonObject> old = records();
    if (old.isSharedWith(rows) && uid == m_uid)
        return Change::none;
    const bool sameUid = uid == m_uid;
    m_uid = uid;
    const qsizetype added = rows.size() - old.size();
    if (sameUid && !old.isEmpty() && added > 0) {
        if (sameIds(rows, added, old)) {
            beginInsertRows({}, 0, int(added) - 1);
            setRecordsQuietly(rows);
            endInsertRows();
            return Change::prepended;
        }
        if (sameIds(rows, 0, old)) {
            beginInsertRows({}, int(old.size()), int(rows.size()) - 1);
            setRecordsQuietly(rows);
            endInsertRows();
            return Change::appended;
        }
    }
    setRecords(rows);
    return Change::reset;
}

QVariant MessageListModel::recordData(const QJsonObject &row, int role) const
{
    switch (role) {
    case OwnRole:
        return !m_uid.isEmpty() && textOf(row, u"senderId"_s) == m_uid;
    case IdRole:
        return idOf(row);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return textOf(row, u"text"_s);
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Delegates

QSize ChatRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), 70};
}

void ChatRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const auto &theme = ui::currentTheme();
    const QJsonObject row = index.data(ChatListModel::RecordRole).value<QJsonObject>();
    const bool open = index.data(ChatListModel::OpenRole).toBool();
    const ui::RowLayout layout(option);
    const QRect r = layout.row;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (open)
        painter->fillRect(r, theme.primaryContainer);
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, theme.surfaceContainer);
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), theme.outlineVariant);
    const QColor text = open ? theme.onPrimaryContainer : theme.onSurface;
    const QColor muted = open ? theme.onPrimaryContainer : theme.onSurfaceVariant;

    QFont title = option.font;
    title.setPixelSize(15);
    title.setBold(true);
    painter->setFont(title);
    painter->setPen(text);
    const QRect titleBox = layout.place(QRect(r.left() + 14, r.top() + 8, r.width() - 28, 22));
    painter->drawText(titleBox, layout.start | Qt::AlignVCenter,
                      QFontMetrics(title).elidedText(chatTitle(row), Qt::ElideRight, titleBox.width()));

    QFont body = option.font;
    body.setPixelSize(13);
    painter->setFont(body);
    painter->setPen(muted);
    // Two lines at most, the second cut with an ellipsis.
    const QString preview = textOf(row, u"lastMessage"_s).simplified();
    const QRect previewBox = layout.place(QRect(r.left() + 14, r.top() + 32, r.width() - 28, 34));
    const QFontMetrics fm(body);
    QTextLayout lines(preview, body);
    QTextOption textOption = messageOption(preview);
    textOption.setAlignment(layout.start);
    lines.setTextOption(textOption);
    lines.beginLayout();
    QTextLine first = lines.createLine();
    qsizetype firstEnd = preview.size();
    if (first.isValid()) {
        first.setLineWidth(previewBox.width());
        firstEnd = first.textStart() + first.textLength();
    }
    lines.endLayout();
    const QString line1 = preview.left(firstEnd).trimmed();
    const QString line2 = fm.elidedText(preview.mid(firstEnd).trimmed(), Qt::ElideRight, previewBox.width());
    const int h = fm.height();
    // The patient's words keep their own direction (and their question mark at their end)
    // inside the list's right-to-left line.
    painter->drawText(QRect(previewBox.left(), previewBox.top(), previewBox.width(), h),
                      layout.start | Qt::AlignVCenter, desk::isolated(line1));
    if (!line2.isEmpty())
        painter->drawText(QRect(previewBox.left(), previewBox.top() + h, previewBox.width(), h),
                          layout.start | Qt::AlignVCenter, desk::isolated(line2));
    painter->restore();
}

QSize MessageBubbleDelegate::textSizeOf(const QModelIndex &index, const QFont &font, int width) const
{
    if (width != m_sizesWidth || font != m_sizesFont) {
        m_sizes.clear();
        m_sizesWidth = width;
        m_sizesFont = font;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    QString key = index.data(MessageListModel::IdRole).toString();
    if (key.isEmpty())
        key = text;
    auto found = m_sizes.constFind(key);
    if (found != m_sizes.cend() && found->text == text)
        return found->size;
    const QSize size = textSize(text, font, width).toSize();
    m_sizes.insert(key, {text, size});
    return size;
}

QSize MessageBubbleDelegate::sizeHint(const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const int width = viewWidth(option);
    const QSize size = textSizeOf(index, messageFont(option.font), bubbleTextWidth(width));
    return {width, size.height() + 2 * kPadding + 2 * kGap};
}

void MessageBubbleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const auto &theme = ui::currentTheme();
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool own = index.data(MessageListModel::OwnRole).toBool();
    const QFont font = messageFont(option.font);
    const int width = bubbleTextWidth(viewWidth(option));
    const QSize size = textSizeOf(index, font, width);
    const int bubbleWidth = std::max(size.width(), 24) + 2 * kPadding;
    const QRect r = option.rect;
    // The pharmacy's own messages at the right edge, the patient's at the left edge, whatever
    // the reading direction.
    const int left = own ? r.right() - 20 - bubbleWidth : r.left() + 20;
    const QRect bubble(left, r.top() + kGap, bubbleWidth, r.height() - 2 * kGap);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(bubble, 14, 14);
    QColor fill = own ? theme.primary : theme.surfaceContainerHigh;
    if (option.state & QStyle::State_Selected)
        fill = own ? theme.primary.darker(115) : theme.surfaceVariant;
    painter->fillPath(path, fill);
    painter->setPen(own ? theme.onPrimary : theme.onSurface);
    painter->setFont(font);
    QTextOption textOption = messageOption(text);
    painter->drawText(QRectF(bubble.adjusted(kPadding, kPadding, -kPadding, -kPadding)), text, textOption);
    painter->restore();
}

// ---------------------------------------------------------------------------------------------
// Screen

MessagesScreen::MessagesScreen(workspace::PharmacyWorkspace &workspace, QWidget *parent)
    : QWidget(parent), m_workspace(workspace)
{
    setObjectName(u"messagesScreen"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);

    // The chat list panel.
    auto *listBody = new QWidget(this);
    auto *listColumn = new QVBoxLayout(listBody);
    listColumn->setContentsMargins(12, 12, 12, 12);
    listColumn->setSpacing(8);
    const QString searchHint = u"بحث في المحادثات المحمّلة"_s;
    m_searchField = ui::makeSectionSearch(searchHint, searchHint, listBody);
    ui::addFieldIcon(m_searchField, icons::icon(icons::search, ui::currentTheme().onSurfaceVariant, 18), true);
    listColumn->addWidget(m_searchField);
    m_chatModel = new ChatListModel(this);
    m_chats = ui::makeRecordList(u"chatList"_s, u"المحادثات"_s, m_chatModel, new ChatRowDelegate,
                                 listBody);
    m_chatStack = new QStackedWidget(listBody);
    m_chatStack->addWidget(m_chats);
    m_chatStack->addWidget(new ui::EmptyPanel(u"لا توجد محادثات"_s, icons::inbox, listBody));
    listColumn->addWidget(m_chatStack, 1);
    m_moreChats = ui::makeButton(u"تحميل المزيد"_s, u"text"_s, u"moreChats"_s, listBody);
    listColumn->addWidget(m_moreChats);
    QFrame *listPanel = ui::panel(listBody, this);
    listPanel->setFixedWidth(260);
    row->addWidget(listPanel);

    // The conversation panel.
    m_conversationStack = new QStackedWidget(this);
    m_conversationStack->addWidget(
        new ui::EmptyPanel(u"اختر محادثة للرد على المريض"_s, icons::forum, m_conversationStack));
    auto *conversation = new QWidget(m_conversationStack);
    auto *column = new QVBoxLayout(conversation);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 14, 20, 14);
    header->setSpacing(10);
    auto *personIcon = new QLabel(conversation);
    icons::setGlyph(personIcon, icons::person, 24, ui::currentTheme().primary);
    header->addWidget(personIcon);
    m_title = new QLabel(conversation);
    m_title->setObjectName(u"chatTitle"_s);
    m_title->setStyleSheet(u"font-size: 20px; font-weight: 700;"_s);
    header->addWidget(m_title, 1);
    column->addLayout(header);
    const auto divider = [conversation] {
        auto *line = new QFrame(conversation);
        line->setProperty("divider", true);
        line->setFixedHeight(1);
        return line;
    };
    column->addWidget(divider());
    m_older = ui::makeButton(u"رسائل أقدم"_s, u"text"_s, u"olderMessages"_s, conversation);
    column->addWidget(m_older, 0, Qt::AlignHCenter);
    m_messageModel = new MessageListModel(this);
    m_messages = ui::makeRecordList(u"messageList"_s, u"الرسائل"_s, m_messageModel,
                                    new MessageBubbleDelegate, conversation);
    // Each message is as tall as its text.
    m_messages->setUniformItemSizes(false);
    m_messages->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_messages->setSelectionMode(QAbstractItemView::SingleSelection);
    m_messages->setSpacing(0);
    column->addWidget(m_messages, 1);
    column->addWidget(divider());

    auto *replyRow = new QHBoxLayout;
    replyRow->setContentsMargins(16, 12, 16, 12);
    replyRow->setSpacing(10);
    auto *replyColumn = new QVBoxLayout;
    replyColumn->setSpacing(2);
    m_reply = new QPlainTextEdit(conversation);
    m_reply->setObjectName(u"replyField"_s);
    const QString replyHint = u"اكتب ردك… • Ctrl+Enter للإرسال"_s;
    m_reply->setPlaceholderText(replyHint);
    m_reply->setAccessibleName(replyHint);
    m_reply->setTabChangesFocus(true);
    const int line = m_reply->fontMetrics().lineSpacing();
    m_reply->setMinimumHeight(2 * line + 16);
    m_reply->setMaximumHeight(5 * line + 16);
    m_reply->installEventFilter(this);
    replyColumn->addWidget(m_reply);
    auto *under = new QHBoxLayout;
    m_replyError = ui::makeLabel({}, u"fieldError"_s, conversation);
    m_replyError->setObjectName(u"replyError"_s);
    under->addWidget(m_replyError, 1);
    m_counter = ui::makeLabel(u"0/2000"_s, u"muted"_s, conversation);
    m_counter->setObjectName(u"replyCounter"_s);
    under->addWidget(m_counter);
    replyColumn->addLayout(under);
    replyRow->addLayout(replyColumn, 1);
    m_send = ui::makeButton(u"إرسال"_s, u"filled"_s, u"sendReply"_s, conversation);
    m_send->setIcon(icons::icon(icons::send, ui::currentTheme().onPrimary, 18));
    replyRow->addWidget(m_send, 0, Qt::AlignTop);
    column->addLayout(replyRow);
    m_conversationStack->addWidget(conversation);
    row->addWidget(ui::panel(m_conversationStack, this), 1);

    // Copying a message: the context menu or Ctrl+C on the chosen one.
    const auto copyCurrent = [this] {
        const QModelIndex current = m_messages->currentIndex();
        if (current.isValid())
            QApplication::clipboard()->setText(current.data(Qt::DisplayRole).toString());
    };
    auto *copy = new QShortcut(QKeySequence::Copy, m_messages, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, copyCurrent);
    ui::attachRowMenu(m_messages, u"messageRowMenu"_s, [this, copyCurrent](QMenu &menu, const QModelIndex &) {
        menu.addAction(u"نسخ النص"_s, this, copyCurrent);
    });

    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_search = text;
        _syncChats();
    });
    connect(m_chats, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (m_workspace.sending())
            return;
        openChat(textOf(index.data(ChatListModel::RecordRole).value<QJsonObject>(), u"id"_s));
    });
    connect(m_moreChats, &QPushButton::clicked, this, [this] { m_workspace.loadMore(workspace::Resource::chats); });
    connect(m_older, &QPushButton::clicked, this,
            [this] { m_workspace.openChat(m_workspace.openChatId(), true); });
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    connect(m_reply, &QPlainTextEdit::textChanged, this, &MessagesScreen::_limitReply);
    connect(&m_workspace, &workspace::PharmacyWorkspace::chatsChanged, this, [this] {
        _syncChats();
        _syncConversation();
    });
    connect(&m_workspace, &workspace::PharmacyWorkspace::actionsChanged, this, &MessagesScreen::_syncActions);
    connect(&m_workspace, &workspace::PharmacyWorkspace::phaseChanged, this, &MessagesScreen::_syncActions);
    _syncChats();
    _syncConversation();
    _syncActions();
    m_reply->setPlainText(m_unsent.value(m_workspace.openChatId()));
    m_shownChatId = m_workspace.openChatId();
}

MessagesScreen::~MessagesScreen()
{
    m_reply->removeEventFilter(this);
}

bool MessagesScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_reply && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & Qt::ControlModifier)) {
            // One message per press: a held key's repeats send nothing.
            if (!key->isAutoRepeat())
                send();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MessagesScreen::_limitReply()
{
    const QString text = m_reply->toPlainText();
    if (text.size() > kReplyMaxLength) {
        QTextCursor cursor = m_reply->textCursor();
        const int position = std::min(cursor.position(), kReplyMaxLength);
        const QSignalBlocker block(m_reply);
        m_reply->setPlainText(text.left(kReplyMaxLength));
        cursor = m_reply->textCursor();
        cursor.setPosition(position);
        m_reply->setTextCursor(cursor);
    }
    const QString now = m_reply->toPlainText();
    m_counter->setText(QString::number(now.size()) + u"/"_s + QString::number(kReplyMaxLength));
    m_replyError->setText(replyProblem(now));
    _syncActions();
}

void MessagesScreen::_syncChats()
{
    const QList<QJsonObject> rows = filterChats(m_workspace.chats(), m_search);
    ui::keepTopRow(m_chats, [&] { m_chatModel->setRows(rows, m_workspace.openChatId()); });
    m_chatStack->setCurrentIndex(rows.isEmpty() ? 1 : 0);
    m_moreChats->setVisible(!m_workspace.chatsCursor().isEmpty());
}

void MessagesScreen::_syncConversation()
{
    const QString chatId = m_workspace.openChatId();
    m_conversationStack->setCurrentIndex(chatId.isEmpty() ? 0 : 1);
    m_title->setText(openChatTitle(m_workspace.chats(), chatId));
    m_older->setVisible(!chatId.isEmpty() && !m_workspace.messagesCursor().isEmpty());

    QScrollBar *bar = m_messages->verticalScrollBar();
    const int oldMax = bar->maximum();
    const int oldValue = bar->value();
    const bool atBottom = oldValue >= oldMax - 4;
    switch (m_messageModel->setMessages(m_workspace.messages(), m_workspace.uid())) {
    case MessageListModel::Change::prepended:
        // The older messages went in above: move down by what they added, so the messages
        // on screen stay where they were.
        m_messages->doItemsLayout();
        bar->setValue(oldValue + (bar->maximum() - oldMax));
        break;
    case MessageListModel::Change::appended:
    case MessageListModel::Change::reset:
        if (atBottom) {
            m_messages->doItemsLayout();
            m_messages->scrollToBottom();
        }
        break;
    case MessageListModel::Change::none:
        break;
    }
}

void MessagesScreen::_syncActions()
{
    const bool canAct = m_workspace.canAct();
    m_reply->setReadOnly(!canAct);
    m_reply->setEnabled(canAct);
    m_send->setEnabled(canAct && sendableReply(m_reply->toPlainText()));
    m_chats->setEnabled(!m_workspace.sending());
}

QCoro::Task<> MessagesScreen::openChat(QString chatId)
{
    if (chatId.isEmpty())
        co_return;
    const QString current = m_workspace.openChatId();
    if (!current.isEmpty())
        m_unsent.insert(current, m_reply->toPlainText());
    m_reply->setPlainText(m_unsent.value(chatId));
    QPointer<MessagesScreen> self(this);
    co_await m_workspace.openChat(chatId);
    if (!self)
        co_return;
    m_messages->doItemsLayout();
    m_messages->scrollToBottom();
}

QCoro::Task<> MessagesScreen::send()
{
    const QString chatId = m_workspace.openChatId();
    const QString text = m_reply->toPlainText().trimmed();
    if (m_sendingHere || !m_workspace.canAct() || chatId.isEmpty() || !sendableReply(text))
        co_return;
    m_sendingHere = true;
    QPointer<MessagesScreen> self(this);
    QJsonObject body;
    body.insert(u"chatId"_s, chatId);
    body.insert(u"text"_s, text);
    const bool ok = co_await m_workspace.mutate(workspace::Action::message, body);
    if (!self)
        co_return;
    m_sendingHere = false;
    if (ok) {
        m_unsent.remove(chatId);
        if (m_workspace.openChatId() == chatId && m_reply->toPlainText().trimmed() == text)
            m_reply->clear();
    }
    _syncActions();
}

} // namespace selvaro::records
