// The session vault against the real Secret Service that scripts/test starts, or on Windows
// the Credential Manager of the test's user.
#include "host_test_support.h"
#include "host_texts.h"
#include "host_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#if !defined(Q_OS_WIN)
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>

#include <qt6keychain/keychain.h>
#endif

using namespace selvaro::host;
using namespace selvaro::host::test;
using selvaro::channel::Reply;
using namespace Qt::StringLiterals;

namespace {

bool secretServiceReachable()
{
#if defined(Q_OS_WIN)
    // The Credential Manager is part of every Windows.
    return true;
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()
           && bus.interface()->isServiceRegistered(u"org.freedesktop.secrets"_s).value();
#endif
}

void expectVaultError(const std::optional<Reply> &reply, const QString &message,
                      const QString &code = u"vault"_s)
{
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Reply::Kind::Error);
    EXPECT_EQ(reply->code, code);
    EXPECT_EQ(reply->message, message);
    EXPECT_FALSE(reply->details.isValid());
}

const QString kInvalidToken = u"Invalid session token"_s;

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

    expectVaultError(call(u"write"_s, QString(2561, u'a')), kInvalidToken);
    expectVaultError(call(u"write"_s, QString(1281, QChar(0x0633))), kInvalidToken);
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
        expectVaultError(call(u"write"_s, argument), kInvalidToken);
    }
    expectSuccess(call(u"read"_s), u"stored-before"_s);
}

// What an earlier build may have left: the same name written in QtKeychain's text mode.
#if !defined(Q_OS_WIN)
// QtKeychain and the Secret Service alone: an item an earlier version stored as text.
bool writeTextModeItem(const QString &text)
{
    auto *job = new QKeychain::WritePasswordJob(QLatin1String(kVaultService));
    job->setKey(QLatin1String(kVaultKey));
    job->setTextData(text);
    bool done = false;
    bool ok = false;
    QObject::connect(job, &QKeychain::Job::finished, [&](QKeychain::Job *finished) {
        ok = finished->error() == QKeychain::NoError;
        done = true;
    });
    job->start();
    return selvaro::test::waitUntil([&] { return done; }, std::chrono::seconds(30)) && ok;
}

int itemsUnderOurName()
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusInterface service(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                           u"org.freedesktop.Secret.Service"_s);
    const QMap<QString, QString> attributes{{u"user"_s, QLatin1String(kVaultKey)},
                                            {u"server"_s, QLatin1String(kVaultService)}};
    const QDBusMessage reply = service.call(u"SearchItems"_s, QVariant::fromValue(attributes));
    if (reply.arguments().size() != 2)
        return -1;
    return int(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).size()
               + qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size());
}

TEST_F(SessionVault, WriteReplacesAnItemStoredInTextMode)
{
    ASSERT_TRUE(writeTextModeItem(u"stale-text-token"_s));
    expectSuccess(call(u"read"_s), u"stale-text-token"_s);
    expectSuccess(call(u"write"_s, u"fresh-token"_s), {});
    expectSuccess(call(u"read"_s), u"fresh-token"_s);
    EXPECT_EQ(itemsUnderOurName(), 1);

    // Also when the binary item was there first.
    ASSERT_TRUE(writeTextModeItem(u"stale-again"_s));
    EXPECT_EQ(itemsUnderOurName(), 2);
    expectSuccess(call(u"write"_s, u"fresher-token"_s), {});
    expectSuccess(call(u"read"_s), u"fresher-token"_s);
    EXPECT_EQ(itemsUnderOurName(), 1);

    expectSuccess(call(u"clear"_s), {});
    EXPECT_EQ(itemsUnderOurName(), 0);
}

#endif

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

#if !defined(Q_OS_WIN)
// A desktop without a keyring: nothing can be stored, and that is not a fault. Each case runs
// in a child process whose session bus has no Secret Service (QtKeychain picks its backend
// once per process, so the parent's working one cannot be taken away).
struct NoKeyringCase {
    const char *name;
    bool privateBus; // a bus of the child's own without any service, else no bus at all
};

class SessionVaultWithoutKeyring : public ::testing::TestWithParam<NoKeyringCase> {};

// A session bus that can start nothing: no service folders in its configuration.
constexpr char kBareBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

TEST_P(SessionVaultWithoutKeyring, ReadsNothingClearsAndRefusesOnlyAWrite)
{
    if (qEnvironmentVariableIsSet("SELVARO_VAULT_CHILD")) {
        HostWindow window;
        const auto call = [&](const QString &method, const QVariant &argument = {}) {
            return callHostAndWait(window.messenger(), method, argument);
        };
        expectSuccess(call(u"read"_s), {});
        expectSuccess(call(u"clear"_s), {});
        expectVaultError(call(u"write"_s, u"token"_s), texts::storageMissing(), u"vault-missing"_s);
        expectSuccess(call(u"read"_s), {});
        // Validation still comes first.
        expectVaultError(call(u"write"_s, u""_s), kInvalidToken);
        return;
    }
    const NoKeyringCase &c = GetParam();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"SELVARO_VAULT_CHILD"_s, u"1"_s);
    environment.remove(u"DISPLAY"_s); // no bus autolaunch either
    const QString filter = u"--gtest_filter=*SessionVaultWithoutKeyring.*/"_s
                           + QString::fromLatin1(c.name);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ProcessResult child;
    if (c.privateBus) {
        const QString config = folder.filePath(u"bare-bus.conf"_s);
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kBareBusConfig);
        file.close();
        child = runProgram(u"dbus-run-session"_s,
                           {u"--config-file="_s + config, u"--"_s,
                            QCoreApplication::applicationFilePath(), filter},
                           {}, environment);
    } else {
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/selvaro-no-bus"_s);
        child = runProgram(QCoreApplication::applicationFilePath(), {filter}, {}, environment);
    }
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput.constData() << child.standardError.constData();
    EXPECT_TRUE(child.standardOutput.contains("[  PASSED  ] 1 test")) << child.standardOutput.constData();
}

INSTANTIATE_TEST_SUITE_P(Desktops, SessionVaultWithoutKeyring,
                         ::testing::Values(NoKeyringCase{"BusWithoutSecretService", true},
                                           NoKeyringCase{"NoSessionBus", false}),
                         [](const auto &info) { return std::string(info.param.name); });
#endif

} // namespace

#if !defined(Q_OS_WIN)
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
        expectVaultError(call(u"read"_s), texts::storageUnavailable());
        expectVaultError(call(u"write"_s, u"token"_s), texts::storageUnavailable());
        expectVaultError(call(u"clear"_s), texts::storageUnavailable());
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
#endif
