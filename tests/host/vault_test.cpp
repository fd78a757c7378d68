// The session vault against the real Secret Service that scripts/test starts.
#include "host_test_support.h"
#include "host_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>

using namespace selvaro::host;
using namespace selvaro::host::test;
using selvaro::channel::Reply;
using namespace Qt::StringLiterals;

namespace {

bool secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()
           && bus.interface()->isServiceRegistered(u"org.freedesktop.secrets"_s).value();
}

void expectVaultError(const std::optional<Reply> &reply, const char *message)
{
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Reply::Kind::Error);
    EXPECT_EQ(reply->code, u"vault"_s);
    EXPECT_EQ(reply->message, QString::fromLatin1(message));
    EXPECT_FALSE(reply->details.isValid());
}

void expectSuccess(const std::optional<Reply> &reply, const QVariant &value)
{
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->kind, Reply::Kind::Success) << qPrintable(reply->code + u' ' + reply->message);
    EXPECT_EQ(reply->value.isValid(), value.isValid());
    if (value.isValid()) {
        EXPECT_EQ(reply->value.typeId(), QMetaType::QString);
        EXPECT_EQ(reply->value.toString(), value.toString());
    }
}

class SessionVault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!secretServiceReachable()) {
            if (testServicesExpected())
                FAIL() << "scripts/test started no Secret Service on the session bus";
            GTEST_SKIP() << "no Secret Service on the session bus; scripts/test starts one";
        }
        window = std::make_unique<HostWindow>();
        // Every case starts with nothing stored.
        expectSuccess(call(u"clear"_s), {});
    }

    std::optional<Reply> call(const QString &method, const QVariant &argument = {})
    {
        return callHostAndWait(window->messenger(), method, argument);
    }

    std::unique_ptr<HostWindow> window;
};

TEST_F(SessionVault, ReadBeforeAnyWriteAnswersNull)
{
    expectSuccess(call(u"read"_s), {});
}

TEST_F(SessionVault, SecondWriteReplacesTheFirst)
{
    expectSuccess(call(u"write"_s, u"first-refresh-token"_s), {});
    expectSuccess(call(u"write"_s, u"second-refresh-token"_s), {});
    expectSuccess(call(u"read"_s), u"second-refresh-token"_s);
}

TEST_F(SessionVault, SecretSurvivesTheWindowThatWroteIt)
{
    expectSuccess(call(u"write"_s, u"kept-across-restarts"_s), {});
    window = std::make_unique<HostWindow>();
    expectSuccess(call(u"read"_s), u"kept-across-restarts"_s);
}

TEST_F(SessionVault, LengthIsMeasuredInUtf8Bytes)
{
    const QString largest(2560, u'a');
    expectSuccess(call(u"write"_s, largest), {});
    expectSuccess(call(u"read"_s), largest);

    // 1,280 Arabic letters are 2,560 bytes; one more letter is 2,562 bytes, though only 1,281
    // characters.
    const QString arabicLargest(1280, QChar(0x0633));
    expectSuccess(call(u"write"_s, arabicLargest), {});
    expectSuccess(call(u"read"_s), arabicLargest);

    expectVaultError(call(u"write"_s, QString(2561, u'a')), "Invalid session token");
    expectVaultError(call(u"write"_s, QString(1281, QChar(0x0633))), "Invalid session token");
    // A refused write leaves the earlier secret as it was.
    expectSuccess(call(u"read"_s), arabicLargest);
}

TEST_F(SessionVault, SecretWithZeroBytesComesBackWhole)
{
    const QString secret = u"before"_s + QChar(0) + u"after"_s;
    expectSuccess(call(u"write"_s, secret), {});
    expectSuccess(call(u"read"_s), secret);
}

TEST_F(SessionVault, WriteRefusesAnythingButNonEmptyText)
{
    expectSuccess(call(u"write"_s, u"stored-before"_s), {});
    const QVariant refused[] = {QVariant(), QVariant(u""_s), QVariant(42), QVariant(true),
                                QVariant(QByteArray("token")), QVariant(QVariantMap{{u"token"_s, u"x"_s}})};
    for (const QVariant &argument : refused) {
        SCOPED_TRACE(argument.typeName() ? argument.typeName() : "no argument");
        expectVaultError(call(u"write"_s, argument), "Invalid session token");
    }
    expectSuccess(call(u"read"_s), u"stored-before"_s);
}

TEST_F(SessionVault, ClearTwiceSucceedsBothTimes)
{
    expectSuccess(call(u"write"_s, u"to-be-cleared"_s), {});
    expectSuccess(call(u"clear"_s), {});
    expectSuccess(call(u"clear"_s), {});
    expectSuccess(call(u"read"_s), {});
}

TEST_F(SessionVault, CallsAreAnsweredInArrivalOrder)
{
    // Sent together, without waiting: each must see the one before it finished.
    const auto write1 = callHost(window->messenger(), u"write"_s, u"one"_s);
    const auto read1 = callHost(window->messenger(), u"read"_s);
    const auto write2 = callHost(window->messenger(), u"write"_s, u"two"_s);
    const auto read2 = callHost(window->messenger(), u"read"_s);
    const auto cleared = callHost(window->messenger(), u"clear"_s);
    const auto read3 = callHost(window->messenger(), u"read"_s);
    ASSERT_TRUE(selvaro::test::waitUntil([&] { return read3->answers > 0; }, std::chrono::seconds(30)));
    for (const auto &record : {write1, read1, write2, read2, cleared, read3})
        EXPECT_EQ(record->answers, 1);
    expectSuccess(read1->reply, u"one"_s);
    expectSuccess(read2->reply, u"two"_s);
    expectSuccess(read3->reply, {});
}

// The same calls with the session bus pointing nowhere, in a child process: QtKeychain picks
// its backend once per process, so the parent's working one cannot be taken away.
TEST(SessionVaultUnavailable, EveryMethodAnswersStorageUnavailable)
{
    if (qEnvironmentVariableIsSet("SELVARO_VAULT_CHILD")) {
        HostWindow window;
        const auto call = [&](const QString &method, const QVariant &argument = {}) {
            return callHostAndWait(window.messenger(), method, argument);
        };
        expectVaultError(call(u"read"_s), "Windows credential storage unavailable");
        expectVaultError(call(u"write"_s, u"token"_s), "Windows credential storage unavailable");
        expectVaultError(call(u"clear"_s), "Windows credential storage unavailable");
        // Validation still comes first.
        expectVaultError(call(u"write"_s, u""_s), "Invalid session token");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"SELVARO_VAULT_CHILD"_s, u"1"_s);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/selvaro-no-bus"_s);
    environment.remove(u"DISPLAY"_s); // no bus autolaunch either
    const ProcessResult child = runProgram(
        QCoreApplication::applicationFilePath(),
        {u"--gtest_filter=SessionVaultUnavailable.EveryMethodAnswersStorageUnavailable"_s},
        {}, environment);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput.constData() << child.standardError.constData();
}

} // namespace

namespace {

// Locks the keyring our items are written to (the test services' login keyring).
bool lockSecretService()
{
    QDBusInterface service(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                           u"org.freedesktop.Secret.Service"_s);
    const QDBusMessage reply = service.call(
        u"Lock"_s, QVariant::fromValue(QList<QDBusObjectPath>{
                       QDBusObjectPath(u"/org/freedesktop/secrets/collection/login"_s)}));
    return reply.type() == QDBusMessage::ReplyMessage;
}

// A locked keyring, in a child process with a Secret Service of its own (locking the shared
// one would take it away from the other cases): nothing stored can be reached, and no prompt
// can unlock it here, so every method answers storage unavailable.
TEST(SessionVaultLocked, EveryMethodAnswersStorageUnavailable)
{
    if (qEnvironmentVariableIsSet("SELVARO_VAULT_LOCKED_CHILD")) {
        HostWindow window;
        const auto call = [&](const QString &method, const QVariant &argument = {}) {
            return callHostAndWait(window.messenger(), method, argument);
        };
        expectSuccess(call(u"write"_s, u"stored-while-unlocked"_s), {});
        ASSERT_TRUE(lockSecretService());
        expectVaultError(call(u"read"_s), "Windows credential storage unavailable");
        expectVaultError(call(u"write"_s, u"token"_s), "Windows credential storage unavailable");
        expectVaultError(call(u"clear"_s), "Windows credential storage unavailable");
        return;
    }
    if (!secretServiceReachable() && !testServicesExpected())
        GTEST_SKIP() << "no Secret Service on the session bus; scripts/test starts one";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"SELVARO_VAULT_LOCKED_CHILD"_s, u"1"_s);
    const ProcessResult child = runProgram(
        u"dbus-run-session"_s,
        {u"--"_s, QString::fromUtf8(SELVARO_TEST_SERVICES_SCRIPT), QCoreApplication::applicationFilePath(),
         u"--gtest_filter=SessionVaultLocked.EveryMethodAnswersStorageUnavailable"_s},
        {}, environment);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput.constData() << child.standardError.constData();
}

} // namespace
