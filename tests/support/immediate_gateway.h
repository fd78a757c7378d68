#pragma once

#include "api/pharmacy_gateway.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>

namespace selvaro::test {

// A stream driven by hand: push() delivers one record until the stream is cancelled.
class ManualSubscription final : public api::EventSubscription
{
public:
    void start() override {}
    void cancel() override { cancelled = true; }
    void push(const QString &event)
    {
        if (!cancelled)
            Q_EMIT received(api::EventRecord{event, QJsonValue(QJsonObject{})});
    }
    bool cancelled = false;
};

// A gateway that answers every call at once from a table, so what runs on it never waits
// for the event loop: benchmarks measure the workspace alone, and tests can produce what a
// real back end cannot on cue (several batches inside one event-loop turn). Reads answer
// replies[path]; actions are recorded and answer replies["actions/" + name], or a plain
// success when the table has none.
class ImmediateGateway : public api::PharmacyGateway
{
public:
    QHash<QString, QJsonObject> replies;
    // When set, answers the reads it knows (by path and query) before the table.
    std::function<std::optional<QJsonObject>(const QString &path, const api::Query &query)> answer;
    QList<std::pair<QString, QJsonObject>> posts;
    QPointer<ManualSubscription> stream;

    QCoro::Task<void> signIn(QString, QString, bool) override { co_return; }
    QCoro::Task<bool> restore() override { co_return false; }
    QCoro::Task<void> signOut() override { co_return; }
    QCoro::Task<void> sendPasswordReset(QString) override { co_return; }
    bool hasRefreshToken() const override { return true; }
    qint64 sessionEpoch() const override { return 1; }
    QCoro::Task<QJsonObject> get(QString path, QString, api::Query query) override
    {
        if (answer) {
            if (auto reply = answer(path, query))
                co_return *reply;
        }
        co_return replies.value(path);
    }
    QCoro::Task<QJsonObject> post(QString action, QString, QJsonObject body) override
    {
        posts.append({action, body});
        co_return replies.value(QStringLiteral("actions/") + action,
                                QJsonObject{{QStringLiteral("ok"), true}});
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

} // namespace selvaro::test
