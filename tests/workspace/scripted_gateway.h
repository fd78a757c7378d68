#pragma once

#include "api/pharmacy_gateway.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <deque>
#include <functional>
#include <optional>

namespace selvaro::test {

// A stream the test drives by hand: push() delivers a record, fail()/end() close it.
class ScriptedSubscription final : public api::EventSubscription
{
    Q_OBJECT
public:
    explicit ScriptedSubscription(QString pharmacyId) : pharmacyId(std::move(pharmacyId)) {}
    void start() override { started = true; }
    void cancel() override { cancelled = true; }

    bool live() const { return started && !cancelled; }
    void push(const QString &event, const QJsonValue &data = QJsonObject());
    void fail(const QString &code = QStringLiteral("connection"));
    void end();

    QString pharmacyId;
    bool started = false;
    bool cancelled = false;
};

// Replays JSON per path; every call answers on a later turn of the event loop, and a held
// path answers only when released, so tests can order replies as they need.
class ScriptedGateway final : public QObject, public api::PharmacyGateway
{
    Q_OBJECT
public:
    struct Call {
        QString kind;  // "get", "post", "prescription", "signIn", "restore", "signOut"
        QString path;  // resource path, action name or order id
        QString pharmacyId;
        api::Query query;
        QJsonObject body;

        QString queryValue(const QString &name) const;
    };

    QCoro::Task<void> signIn(QString email, QString password, bool remember) override;
    QCoro::Task<bool> restore() override;
    QCoro::Task<void> signOut() override;
    QCoro::Task<void> sendPasswordReset(QString email) override;
    bool hasRefreshToken() const override { return refreshToken; }
    qint64 sessionEpoch() const override { return epoch; }

    QCoro::Task<QJsonObject> get(QString path, QString pharmacyId, api::Query query) override;
    QCoro::Task<QJsonObject> post(QString action, QString pharmacyId, QJsonObject body) override;
    QCoro::Task<QByteArray> prescription(QString orderId, QString pharmacyId) override;
    std::unique_ptr<api::EventSubscription> events(QString pharmacyId) override;
    void stopEvents() override { ++stopEventsCount; }

    // Script.
    QHash<QString, QJsonObject> replies;              // by path, "actions/" + name for posts
    QHash<QString, std::optional<api::ApiFailure>> failures;  // checked before replies
    std::function<QJsonObject(const Call &)> handler;  // when set, answers everything else
    QHash<QString, QByteArray> images;                // prescriptions by order id
    std::optional<api::ApiFailure> signInFailure;
    std::optional<api::ApiFailure> restoreFailure;
    bool storedToken = false;  // what restore() finds
    bool refreshToken = true;
    qint64 epoch = 1;

    void hold(const QString &path) { m_held.insert(path); }
    // Lets the oldest held call of the path answer; the path stays held for later calls.
    void release(const QString &path);
    void releaseAll(const QString &path);
    int waiting(const QString &path) const;

    // Record.
    QList<Call> calls;
    QList<QPointer<ScriptedSubscription>> streams;
    int stopEventsCount = 0;

    QList<Call> callsOf(const QString &kind, const QString &path = {}) const;
    int count(const QString &kind, const QString &path = {}) const { return callsOf(kind, path).size(); }
    ScriptedSubscription *stream() const { return streams.isEmpty() ? nullptr : streams.last().data(); }
    void forget() { calls.clear(); }

Q_SIGNALS:
    void releasedOne(QString path, quint64 ticket);

private:
    QCoro::Task<> _turn(QString path);
    QJsonObject _answer(const Call &call);

    QSet<QString> m_held;
    QHash<QString, std::deque<quint64>> m_waiting;
    QSet<quint64> m_released;
    quint64 m_nextTicket = 0;
};

// A list envelope of the given rows.
QJsonObject envelope(const QList<QJsonObject> &rows, const QJsonValue &nextCursor = QJsonValue());

} // namespace selvaro::test
