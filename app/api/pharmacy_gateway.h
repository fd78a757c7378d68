#pragma once

#include "common/api_failure.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>

namespace selvaro::api {

// Query parameters of a read, in the order they are sent; values go out as their text form.
using Query = QList<std::pair<QString, QVariant>>;

// One server-sent event: its name and the decoded JSON of its data line.
struct EventRecord {
    QString event;
    QJsonValue data;
};

// A live event stream. Nothing is read until start(); after cancel() no signal is emitted
// any more. Exactly one of failed() or ended() closes a stream that was not cancelled.
class EventSubscription : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void cancel() = 0;

Q_SIGNALS:
    void received(const selvaro::api::EventRecord &record);
    void failed(const selvaro::api::ApiFailure &failure);
    void ended();
};

// Everything the workspace needs from the back end. RestPharmacyGateway is the real one;
// workspace tests may script their own. Every coroutine throws ApiFailure on failure.
// Arguments are taken by value: they must outlive the caller's suspension.
class PharmacyGateway
{
public:
    virtual ~PharmacyGateway() = default;

    // Identity session.
    virtual QCoro::Task<void> signIn(QString email, QString password, bool remember) = 0;
    // Answers whether a stored refresh token was found.
    virtual QCoro::Task<bool> restore() = 0;
    virtual QCoro::Task<void> signOut() = 0;
    virtual QCoro::Task<void> sendPasswordReset(QString email) = 0;
    virtual bool hasRefreshToken() const = 0;
    virtual qint64 sessionEpoch() const = 0;
    // Why the last sign-in, asked to remember the session, could not: the system has no
    // credential store. The sign-in itself succeeded. Empty otherwise.
    virtual QString sessionNotRememberedMessage() const { return {}; }

    // Requests. An empty pharmacyId sends no "pharmacyId" query.
    virtual QCoro::Task<QJsonObject> get(QString path, QString pharmacyId = {}, Query query = {}) = 0;
    virtual QCoro::Task<QJsonObject> post(QString action, QString pharmacyId, QJsonObject body) = 0;
    virtual QCoro::Task<QByteArray> prescription(QString orderId, QString pharmacyId) = 0;

    // The event stream of one pharmacy; opening one closes the previous.
    virtual std::unique_ptr<EventSubscription> events(QString pharmacyId) = 0;
    virtual void stopEvents() = 0;
};

} // namespace selvaro::api

Q_DECLARE_METATYPE(selvaro::api::EventRecord)
