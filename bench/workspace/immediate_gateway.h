#pragma once

#include "api/pharmacy_gateway.h"

#include <QHash>
#include <QPointer>

namespace selvaro::bench {

// A stream the benchmark drives by hand.
class ManualSubscription final : public api::EventSubscription
{
    Q_OBJECT
public:
    void start() override {}
    void cancel() override { m_cancelled = true; }
    void heartbeat()
    {
        if (!m_cancelled)
            Q_EMIT received(api::EventRecord{QStringLiteral("heartbeat"), QJsonObject()});
    }

private:
    bool m_cancelled = false;
};

// Answers every read at once from a table, so a benchmark measures the workspace and not
// the event loop.
class ImmediateGateway final : public api::PharmacyGateway
{
public:
    QHash<QString, QJsonObject> replies;
    QPointer<ManualSubscription> stream;

    QCoro::Task<void> signIn(QString, QString, bool) override { co_return; }
    QCoro::Task<bool> restore() override { co_return false; }
    QCoro::Task<void> signOut() override { co_return; }
    QCoro::Task<void> sendPasswordReset(QString) override { co_return; }
    bool hasRefreshToken() const override { return true; }
    qint64 sessionEpoch() const override { return 1; }
    QCoro::Task<QJsonObject> get(QString path, QString, api::Query) override { co_return replies.value(path); }
    QCoro::Task<QJsonObject> post(QString action, QString, QJsonObject) override
    {
        co_return replies.value(QStringLiteral("actions/") + action);
    }
    QCoro::Task<QByteArray> prescription(QString, QString) override { co_return QByteArray(); }
    std::unique_ptr<api::EventSubscription> events(QString) override
    {
        auto s = std::make_unique<ManualSubscription>();
        stream = s.get();
        return s;
    }
    void stopEvents() override {}
};

} // namespace selvaro::bench
