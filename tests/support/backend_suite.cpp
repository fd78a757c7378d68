#include "support/backend_suite.h"

#include <QJsonObject>

namespace selvaro::test {

void BackendSuiteTest::startBackend(BackendProcess::Options options)
{
    s_backend = std::make_unique<BackendProcess>(std::move(options));
    s_startError.clear();
    QString error;
    if (!s_backend->start(&error)) {
        s_startError = error.isEmpty() ? QStringLiteral("the back end did not start") : error;
        return;
    }
    s_backend->applyEnvironment();
    s_settings = std::make_unique<DeploymentSettings>(DeploymentSettings::fromEnvironment());
}

void BackendSuiteTest::stopBackend()
{
    s_settings.reset();
    s_backend.reset();
}

void BackendSuiteTest::failNext(const QString &path, int status, const QString &code,
                                const QString &message)
{
    QJsonObject fault{{QStringLiteral("path"), path},
                      {QStringLiteral("status"), status},
                      {QStringLiteral("code"), code},
                      {QStringLiteral("times"), 1}};
    if (!message.isEmpty())
        fault.insert(QStringLiteral("message"), message);
    backend().admin("POST", QStringLiteral("faults/path"), fault);
}

void BackendSuiteTest::SetUp()
{
    ASSERT_TRUE(s_startError.isEmpty()) << qPrintable(s_startError);
    backend().admin("POST", QStringLiteral("faults/clear"));
}

void BackendSuiteTest::TearDown()
{
    if (s_startError.isEmpty())
        backend().admin("POST", QStringLiteral("faults/clear"));
}

} // namespace selvaro::test
