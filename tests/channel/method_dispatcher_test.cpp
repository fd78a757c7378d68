/*
 * Drives method calls as encoded bytes, first straight into a dispatcher and then through a
 * messenger that carries them over the Qt event loop. Answers also come back as bytes and are
 * decoded before they are checked, so the codec takes part in the dispatcher tests. The rule under
 * test is that a call gets one answer, whether its handler answers twice, drops the reply, does
 * not exist, or still holds the reply when the messenger is destroyed. The messenger tests depend
 * on the order of sending, dispatch and delivery, so they run the event loop at chosen points.
 */
#include "channel/method_channel.h"
#include "channel/method_dispatcher.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QTimer>

using namespace selvaro::channel;
using namespace Qt::StringLiterals;

namespace {

struct DispatchCase {
    const char *method;
    Reply::Kind kind;
    const char *answeredBy; // the handler that must have run, or "" for none
};

class Dispatcher : public ::testing::TestWithParam<DispatchCase> {};

// The handlers keep a reference to log, so the list must outlive the returned dispatcher. Each one
// logs its own name and also replies with it, which lets a test tell from both sides which handler
// ran.
MethodDispatcher hostTable(QStringList &log)
{
    MethodDispatcher d;
    for (const char *name : {"alert", "pickProductImage", "read", "write", "clear"}) {
        const QString method = QString::fromLatin1(name);
        // The name is captured by value because the loop variable ends with each pass, long before
        // the handler is called.
        d.addMethod(method, [&log, method](const QVariant &, PendingReply reply) {
            log.append(method);
            reply.send(Reply::success(method));
        });
    }
    return d;
}

} // namespace

TEST_P(Dispatcher, PicksTheHandlerByExactName)
{
    const DispatchCase &c = GetParam();
    QStringList log;
    const MethodDispatcher d = hostTable(log);
    // Counted apart from the bytes, because a NotImplemented answer is itself an empty message: an
    // empty answer alone could not tell that reply from no reply at all.
    int answers = 0;
    QByteArray answer;
    d.handleMessage(encodeMethodCall({QString::fromLatin1(c.method), QVariant()}),
                    [&](const QByteArray &r) {
                        ++answers;
                        answer = r;
                    });
    EXPECT_EQ(answers, 1);
    const std::optional<Reply> reply = decodeReply(answer);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, c.kind);
    // Tests the first character, so "" takes the branch where no handler may have run. The "Read"
    // row lands there too, since names are matched with their case.
    if (*c.answeredBy) {
        EXPECT_EQ(log, QStringList{QString::fromLatin1(c.answeredBy)});
        EXPECT_EQ(reply->value.toString(), QString::fromLatin1(c.answeredBy));
    } else {
        EXPECT_TRUE(log.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, Dispatcher,
    ::testing::Values(DispatchCase{"alert", Reply::Kind::Success, "alert"},
                      DispatchCase{"pickProductImage", Reply::Kind::Success, "pickProductImage"},
                      DispatchCase{"read", Reply::Kind::Success, "read"},
                      DispatchCase{"write", Reply::Kind::Success, "write"},
                      DispatchCase{"clear", Reply::Kind::Success, "clear"},
                      DispatchCase{"Read", Reply::Kind::NotImplemented, ""},
                      DispatchCase{"delete", Reply::Kind::NotImplemented, ""},
                      DispatchCase{"", Reply::Kind::NotImplemented, ""}),
    [](const ::testing::TestParamInfo<DispatchCase> &info) {
        // Test names may not be empty and must be unique, so the empty method becomes "empty" and
        // the others get their index, as in read_2 and Read_5.
        const std::string name = info.param.method;
        return name.empty() ? std::string("empty") : name + "_" + std::to_string(info.index);
    });

TEST(MethodDispatcher, KeepsTheHostOrder)
{
    // The comparison depends on order: a table sorted by name would put "clear" second and fail.
    QStringList log;
    EXPECT_EQ(hostTable(log).methodNames(),
              (QStringList{u"alert"_s, u"pickProductImage"_s, u"read"_s, u"write"_s, u"clear"_s}));
}

TEST(MethodDispatcher, AnswersEveryCallExactlyOnce)
{
    MethodDispatcher d;
    // The second send must be ignored, so the caller sees the value 1 and never 2.
    d.addMethod(QStringLiteral("twice"), [](const QVariant &, PendingReply reply) {
        reply.send(Reply::success(1));
        reply.send(Reply::success(2));
    });
    // Returns without sending or keeping the reply. The call must still be answered, with code
    // "channel", by the time handleMessage returns.
    d.addMethod(QStringLiteral("never"), [](const QVariant &, PendingReply) {});
    for (const char *method : {"twice", "never"}) {
        QList<QByteArray> answers;
        d.handleMessage(encodeMethodCall({QString::fromLatin1(method), QVariant()}),
                        [&](const QByteArray &r) { answers.append(r); });
        ASSERT_EQ(answers.size(), 1) << method;
        const std::optional<Reply> reply = decodeReply(answers.front());
        ASSERT_TRUE(reply);
        if (std::string(method) == "twice")
            EXPECT_EQ(reply->value.toInt(), 1);
        else
            EXPECT_EQ(reply->code, u"channel");
    }
    // Garbage is answered too, with an error rather than silence.
    QList<QByteArray> answers;
    // A text value announcing 9 bytes with none following, so not even the method name can be
    // read.
    d.handleMessage(QByteArray("\x07\x09", 2), [&](const QByteArray &r) { answers.append(r); });
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(decodeReply(answers.front())->kind, Reply::Kind::Error);
}

TEST(MethodChannel, RepliesArriveLaterThroughTheEventLoop)
{
    MethodDispatcher d;
    d.addMethod(QStringLiteral("read"), [](const QVariant &arg, PendingReply reply) {
        reply.send(Reply::success(arg));
    });
    d.addMethod(QStringLiteral("slow"), [](const QVariant &, PendingReply reply) {
        // Copying the reply into the timer's closure keeps the call open after the handler has
        // returned.
        QTimer::singleShot(20, [reply] { reply.send(Reply::error(u"vault"_s, u"later"_s)); });
    });
    LocalMessenger messenger;
    messenger.setDispatcher(QLatin1String(kSessionVaultChannel), &d);
    const MethodChannel channel(&messenger, QLatin1String(kSessionVaultChannel));
    // Nothing is registered under this name, so even "read", which exists on the other channel,
    // comes back as NotImplemented.
    const MethodChannel elsewhere(&messenger, QStringLiteral("other/channel"));

    std::optional<Reply> fast, slow, missing, unknown;
    channel.invokeMethod(u"read"_s, QStringLiteral("tok"), [&](Reply r) { fast = r; });
    channel.invokeMethod(u"slow"_s, {}, [&](Reply r) { slow = r; });
    channel.invokeMethod(u"nope"_s, {}, [&](Reply r) { unknown = r; });
    elsewhere.invokeMethod(u"read"_s, {}, [&](Reply r) { missing = r; });
    EXPECT_FALSE(fast) << "a reply must never arrive inside the call";

    ASSERT_TRUE(selvaro::test::waitUntil([&] { return fast && slow && missing && unknown; }));
    EXPECT_EQ(fast->value.toString(), u"tok");
    EXPECT_EQ(slow->code, u"vault");
    EXPECT_EQ(unknown->kind, Reply::Kind::NotImplemented);
    EXPECT_EQ(missing->kind, Reply::Kind::NotImplemented);

    std::optional<Reply> orphan;
    // The channel is a temporary that is gone before the loop runs, so the late answer cannot
    // depend on it. A null messenger still yields an error reply.
    MethodChannel(nullptr, u"x"_s).invokeMethod(u"read"_s, {}, [&](Reply r) { orphan = r; });
    ASSERT_TRUE(selvaro::test::waitUntil([&] { return orphan.has_value(); }));
    EXPECT_EQ(orphan->code, u"channel");
}

// The messenger going away must not swallow a call in any of the stages it can be in.
TEST(LocalMessenger, AnswersEveryOutstandingCallWhenItGoesAway)
{
    MethodDispatcher d;
    // Keeping a copy here holds the call open after its handler returns.
    std::vector<PendingReply> held;
    d.addMethod(u"held"_s, [&](const QVariant &, PendingReply reply) { held.push_back(reply); });
    d.addMethod(u"answered"_s, [](const QVariant &, PendingReply reply) {
        reply.send(Reply::success(u"too late"_s));
    });
    auto messenger = std::make_unique<LocalMessenger>();
    messenger->setDispatcher(QLatin1String(kSessionVaultChannel), &d);
    const MethodChannel channel(messenger.get(), QLatin1String(kSessionVaultChannel));

    struct Stage {
        const char *name;
        const char *method;
        bool dispatched; // sent before the event loop ran
    };
    const Stage stages[] = {
        {"held by its handler", "held", true},
        {"answered, reply not yet delivered", "answered", true},
        {"not yet dispatched", "held", false},
    };
    // Sized once up front, because the callbacks hold a reference to it and write to the slot of
    // their stage.
    std::vector<std::vector<Reply>> replies(std::size(stages));
    for (std::size_t i = 0; i < std::size(stages); ++i) {
        if (!stages[i].dispatched)
            continue;
        channel.invokeMethod(QString::fromLatin1(stages[i].method), {},
                             [&replies, i](Reply r) { replies[i].push_back(std::move(r)); });
    }
    // Runs the dispatch of the first two, but not the delivery of the answered one's reply.
    QCoreApplication::sendPostedEvents(messenger.get());
    ASSERT_EQ(held.size(), 1u);
    // Sent after the posted events were run, so this call is still queued when the messenger is
    // destroyed.
    for (std::size_t i = 0; i < std::size(stages); ++i) {
        if (stages[i].dispatched)
            continue;
        channel.invokeMethod(QString::fromLatin1(stages[i].method), {},
                             [&replies, i](Reply r) { replies[i].push_back(std::move(r)); });
    }
    // The answered call still counts, since its reply has not been delivered.
    EXPECT_EQ(messenger->outstandingCount(), 3);

    messenger.reset();
    for (const auto &r : replies)
        EXPECT_TRUE(r.empty()) << "never answered from inside the messenger's destructor";
    selvaro::test::spin(std::chrono::milliseconds(50));
    // The handler letting go of its call afterwards adds no second answer.
    held.clear();
    selvaro::test::spin(std::chrono::milliseconds(20));
    for (std::size_t i = 0; i < std::size(stages); ++i) {
        SCOPED_TRACE(stages[i].name);
        ASSERT_EQ(replies[i].size(), 1u);
        // This holds for the answered stage too: its Success was undelivered when the messenger
        // went, so the caller gets the error instead.
        EXPECT_EQ(replies[i].front().kind, Reply::Kind::Error);
        EXPECT_EQ(replies[i].front().code, u"channel"_s);
    }
}
