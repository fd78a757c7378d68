// The messages screen against the local back end: sending, live patient messages, paging back.
#include "records/messages_screen.h"
#include "records_fixture.h"

#include <QKeyEvent>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

using namespace selvaro;
using namespace selvaro::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Each test gets a fresh screen on a workspace that is already signed in.
class MessagesBackend : public RecordsBackend
{
protected:
    void SetUp() override
    {
        RecordsBackend::SetUp();
        if (HasFatalFailure())
            return;
        // The base fixture turns off signing in during its own SetUp, so it is done here, before
        // the screen is built on the workspace.
        signIn();
        screen = std::make_unique<records::MessagesScreen>(*ws);
        // A fixed size and a shown widget give the list a real layout, which the paging test needs
        // for its scroll range and row positions.
        screen->resize(1100, 720);
        screen->show();
    }
    void TearDown() override
    {
        // The screen refers to the workspace, so it has to go before the base class takes that
        // down.
        screen.reset();
        RecordsBackend::TearDown();
    }

    bool holds(const QString &text) const
    {
        return std::any_of(ws->messages().cbegin(), ws->messages().cend(),
                           [&](const QJsonObject &m) { return m.value("text").toString() == text; });
    }

    // Sends the event straight to the reply field, so keyboard focus does not matter, and can mark
    // it as a repeat from a held key.
    void press(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QCoreApplication::sendEvent(screen->replyField(), &event);
    }

    // Counts the message actions the back end has logged, earlier ones included, so the tests
    // compare counts before and after a step.
    int messageActions()
    {
        int count = 0;
        for (const auto &r : backend().admin("GET", u"actions"_s).value("rows").toArray())
            count += r.toObject().value("action").toString() == u"message";
        return count;
    }

    std::unique_ptr<records::MessagesScreen> screen;
};

} // namespace

TEST_F(MessagesBackend, SendsOneReplyPerPressAndReadsItBack)
{
    ASSERT_FALSE(ws->chats().isEmpty());
    const QString chatId = ws->chats().first().value("id").toString();
    QCoro::waitFor(screen->openChat(chatId));
    ASSERT_EQ(ws->openChatId(), chatId);
    const int before = messageActions();

    // Blank and control-character replies send nothing.
    for (const QString &text : {u"   \n "_s, u"ring\u0007"_s}) {
        screen->replyField()->setPlainText(text);
        QCoro::waitFor(screen->send());
    }
    EXPECT_EQ(messageActions(), before);

    const QString reply = u"الدواء متوفر — Panadol 500mg"_s;
    // Sent with two spaces on either side. holds() compares whole texts, so the wait below
    // succeeds only if they were trimmed.
    screen->replyField()->setPlainText(u"  "_s + reply + u"  "_s);
    press(Qt::Key_Return, Qt::ControlModifier);
    press(Qt::Key_Return, Qt::ControlModifier, true);  // the held key repeats
    ASSERT_TRUE(waitUntil([&] { return holds(reply); }));
    // The count is taken once the workspace can act again; a second message from the repeated key
    // would make it before + 2.
    ASSERT_TRUE(waitUntil([&] { return ws->canAct(); }));
    EXPECT_EQ(messageActions(), before + 1);
    EXPECT_TRUE(screen->replyField()->toPlainText().isEmpty());
    const QJsonObject last = ws->messages().last();
    EXPECT_EQ(last.value("senderId").toString(), ws->uid());
    EXPECT_TRUE(screen->messageModel()->index(screen->messageModel()->rowCount() - 1)
                    .data(records::MessageListModel::OwnRole).toBool());

    // The field stops at 2000 characters.
    screen->replyField()->setPlainText(QString(2001, u'x'));
    EXPECT_EQ(screen->replyField()->toPlainText().size(), 2000);
}

TEST_F(MessagesBackend, APatientMessageAppearsInTheOpenChatAndUnsentRepliesStayWithTheirChat)
{
    ASSERT_GE(ws->chats().size(), 2);
    const QString a = ws->chats().at(0).value("id").toString();
    const QString b = ws->chats().at(1).value("id").toString();
    QCoro::waitFor(screen->openChat(a));
    // An unsent text belongs to its chat: it must vanish when b opens and return with a.
    screen->replyField()->setPlainText(u"draft for A"_s);
    QCoro::waitFor(screen->openChat(b));
    EXPECT_TRUE(screen->replyField()->toPlainText().isEmpty());
    QCoro::waitFor(screen->openChat(a));
    EXPECT_EQ(screen->replyField()->toPlainText(), u"draft for A"_s);

    const QString text = u"هل الدواء متوفر؟ Is it available?"_s;
    // The back end plays the patient here, so the workspace has no part in sending and learns of
    // the message from outside.
    backend().admin("POST", u"patient/message"_s,
                    QJsonObject{{"pharmacyId", ws->pharmacyId()}, {"chatId", a}, {"text", text}});
    ASSERT_TRUE(waitUntil([&] { return holds(text); })) << "arrives through the stream, no reload";
    const QModelIndex last = screen->messageModel()->index(screen->messageModel()->rowCount() - 1);
    EXPECT_EQ(last.data(Qt::DisplayRole).toString(), text);
    EXPECT_FALSE(last.data(records::MessageListModel::OwnRole).toBool());
}

TEST_F(MessagesBackend, PagingBackKeepsTheMessagesOnScreenInPlace)
{
    // The demo's long chat has more than one page.
    QString longChat;
    for (const QJsonObject &chat : ws->chats()) {
        QCoro::waitFor(screen->openChat(chat.value("id").toString()));
        // A non-empty cursor means older messages remain to be fetched, which marks this chat as
        // longer than one page.
        if (!ws->messagesCursor().isEmpty()) {
            longChat = chat.value("id").toString();
            break;
        }
    }
    ASSERT_FALSE(longChat.isEmpty());
    QListView *list = screen->messageList();
    QScrollBar *bar = list->verticalScrollBar();
    // The scroll range stays at 0 until the rows are laid out, and the comparison below would then
    // pass without proving anything.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    EXPECT_EQ(bar->value(), bar->maximum()) << "opening a chat shows its newest messages";

    int pages = 0;
    // The limit of 10 ends the loop if the cursor never empties; the last check then fails instead
    // of the test hanging.
    while (!ws->messagesCursor().isEmpty() && pages < 10) {
        const QModelIndex top = list->indexAt(QPoint(40, 30));
        ASSERT_TRUE(top.isValid());
        const QString topText = top.data(Qt::DisplayRole).toString();
        const int topY = list->visualRect(top).top();
        const qsizetype held = ws->messages().size();
        QCoro::waitFor(ws->openChat(longChat, true));
        ASSERT_GT(ws->messages().size(), held);
        // Older messages go in front, so the row moves down by the number added: with 30 held and
        // 50 now, row 0 becomes row 20. Text and pixel position must both match, or the reader
        // would see the list jump.
        const QModelIndex same = screen->messageModel()->index(top.row() + int(ws->messages().size() - held));
        EXPECT_EQ(same.data(Qt::DisplayRole).toString(), topText);
        EXPECT_EQ(list->visualRect(same).top(), topY) << "page " << pages;
        ++pages;
    }
    EXPECT_GE(pages, 1);
    EXPECT_TRUE(ws->messagesCursor().isEmpty());
}
