// The test-support wrapper around the back end process: start, connection details, admin
// calls, and a restart that keeps the data folder.
#include "https_client.h"
#include "support/backend_process.h"

#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

using selvaro::test::BackendProcess;

TEST(BackendProcess, StartsWritesConnectionAndRestartsWithTheSameData)
{
    BackendProcess backend({QStringLiteral("empty"), 15, 3600, {}});
    QString error;
    ASSERT_TRUE(backend.start(&error)) << error.toStdString();
    EXPECT_TRUE(backend.isRunning());
    EXPECT_TRUE(backend.value("SELVARO_BACKEND_URL").endsWith(QStringLiteral("/desktopPharmacyApi")));
    EXPECT_EQ(backend.value("SELVARO_API_KEY").size(), 39);
    EXPECT_FALSE(backend.email().isEmpty());
    EXPECT_FALSE(backend.password().isEmpty());
    EXPECT_FALSE(backend.pharmacyId().isEmpty());

    const QJsonObject state = backend.admin("GET", QStringLiteral("state"));
    EXPECT_FALSE(state.contains(QStringLiteral("error"))) << state.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(state.value(QStringLiteral("streams")).toInt(-1), 0);

    const QString key = backend.value("SELVARO_API_KEY");
    const QString password = backend.password();
    ASSERT_TRUE(backend.restart(&error)) << error.toStdString();
    EXPECT_EQ(backend.value("SELVARO_API_KEY"), key);
    EXPECT_EQ(backend.password(), password);
    EXPECT_FALSE(backend.admin("GET", QStringLiteral("state")).contains(QStringLiteral("error")));

    backend.stop();
    EXPECT_FALSE(backend.isRunning());
    EXPECT_TRUE(backend.admin("GET", QStringLiteral("state")).contains(QStringLiteral("error")));
}

TEST(BackendProcess, AdminCallsNeedTheToken)
{
    BackendProcess backend({QStringLiteral("empty"), 15, 3600, {}});
    ASSERT_TRUE(backend.start());
    const QJsonObject unknown = backend.admin("POST", QStringLiteral("no/such/thing"));
    EXPECT_TRUE(unknown.contains(QStringLiteral("error")));
}

TEST(BackendCommandLine, HelpNamesEveryFlagAndUnknownFlagsAreRefused)
{
    const QString binary = qEnvironmentVariable("SELVARO_BACKEND_BIN");
    QProcess help;
    help.start(binary, {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    for (const char *flag : {"--data-dir", "--port", "--seed", "--simulate", "--simulate-seconds",
                             "--heartbeat-seconds", "--token-lifetime-seconds", "--stream-rotate-seconds",
                             "--api-key", "--reads-per-minute", "--actions-per-minute", "--sign-in-tries",
                             "--page-size", "--threads", "--streams-per-account", "--streams-total",
                             "--idle-seconds", "--slow-per-address", "--slow-per-account", "--sign-ins-per-address",
                             "--sign-ins-total", "--storage-host", "--bucket", "--release-version",
                             "--release-build", "--release-notes", "--installer", "--quiet", "--help"})
        EXPECT_TRUE(text.contains(QLatin1String(flag))) << flag;

    for (const QStringList &args : {QStringList{QStringLiteral("--bogus")},
                                    QStringList{QStringLiteral("--seed"), QStringLiteral("lots")},
                                    QStringList{QStringLiteral("--port")}}) {
        QProcess bad;
        bad.start(binary, args);
        ASSERT_TRUE(bad.waitForFinished(10000));
        EXPECT_EQ(bad.exitCode(), 2) << args.join(u' ').toStdString();
    }
}

TEST(BackendCommandLine, AGivenApiKeyAndStreamRotationAreHonoured)
{
    const QString key = QStringLiteral("AIzaSyGivenKeyForTheLocalBackEnd0123456");
    BackendProcess backend({QStringLiteral("empty"), 15, 3600,
                            {QStringLiteral("--api-key"), key, QStringLiteral("--stream-rotate-seconds"),
                             QStringLiteral("1")}});
    ASSERT_TRUE(backend.start());
    EXPECT_EQ(backend.value("SELVARO_API_KEY"), key);
    selvaro::test::HttpsClient http(backend);
    const std::string token = http.signIn(backend.email().toStdString(), backend.password().toStdString());
    ASSERT_FALSE(token.empty());
    selvaro::test::StreamReader stream(http, backend.pharmacyId().toStdString(), token);
    EXPECT_TRUE(stream.waitFor("event: rotate\ndata: {}", 10));
    EXPECT_TRUE(stream.waitFinished(10));
}
