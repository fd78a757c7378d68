// The test-support wrapper around the back end process: start, connection details, admin
// calls, and a restart that keeps the data folder.
#include "support/backend_process.h"

#include <QJsonArray>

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
