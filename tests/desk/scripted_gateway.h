#pragma once

#include "api/pharmacy_gateway.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>

// A gateway that answers at once from a table, for the desk's edge cases a real back end
// cannot be made to produce on cue (several notification batches inside one event-loop turn).
namespace selvaro::test {

class ScriptedSubscription final : public api::EventSubscription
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

class ScriptedGateway final : public api::PharmacyGateway
{
public:
    QHash<QString, QJsonObject> replies;
    QList<std::pair<QString, QJsonObject>> posts;
    QPointer<ScriptedSubscription> stream;

    ScriptedGateway()
    {
        replies[QStringLiteral("bootstrap")] = QJsonObject{
            {QStringLiteral("uid"), QStringLiteral("u1")},
            {QStringLiteral("pharmacies"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("ph1")},
                                    {QStringLiteral("name"), QStringLiteral("صيدلية النخيل")}}}}};
        const QJsonObject empty{{QStringLiteral("rows"), QJsonArray{}},
                                {QStringLiteral("nextCursor"), QJsonValue::Null}};
        for (const char *name : {"orders", "inventory", "chats", "notifications"})
            replies[QString::fromLatin1(name)] = empty;
        replies[QStringLiteral("finance")] = QJsonObject{};
        replies[QStringLiteral("profile")] = QJsonObject{};
        replies[QStringLiteral("health")] = QJsonObject{{QStringLiteral("ok"), true}};
    }

    void setNotifications(const QJsonArray &rows)
    {
        replies[QStringLiteral("notifications")] =
            QJsonObject{{QStringLiteral("rows"), rows}, {QStringLiteral("nextCursor"), QJsonValue::Null}};
    }

    QCoro::Task<void> signIn(QString, QString, bool) override { co_return; }
    QCoro::Task<bool> restore() override { co_return false; }
    QCoro::Task<void> signOut() override { co_return; }
    QCoro::Task<void> sendPasswordReset(QString) override { co_return; }
    bool hasRefreshToken() const override { return true; }
    qint64 sessionEpoch() const override { return 1; }
    QCoro::Task<QJsonObject> get(QString path, QString, api::Query) override
    {
        co_return replies.value(path);
    }
    QCoro::Task<QJsonObject> post(QString action, QString, QJsonObject body) override
    {
        posts.append({action, body});
        co_return QJsonObject{{QStringLiteral("ok"), true}};
    }
    QCoro::Task<QByteArray> prescription(QString, QString) override { co_return QByteArray(); }
    std::unique_ptr<api::EventSubscription> events(QString) override
    {
        auto s = std::make_unique<ScriptedSubscription>();
        stream = s.get();
        return s;
    }
    void stopEvents() override {}
};

} // namespace selvaro::test
