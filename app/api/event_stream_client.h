#pragma once

#include "api/event_stream_parser.h"
#include "api/http_transport.h"
#include "api/identity_session.h"
#include "api/pharmacy_gateway.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

#include <QNetworkReply>

namespace selvaro::api {

// The network manager that carries one event stream, separate from the shared one, so that
// closing it cuts only this connection.
class EventsClient final : public QObject
{
    Q_OBJECT
public:
    explicit EventsClient(QObject *parent = nullptr) : QObject(parent) {}
    QNetworkAccessManager &manager() { return m_manager; }
    void setReply(QNetworkReply *reply) { m_reply = reply; }
    // Aborts the stream's reply; the stream then ends with a failure.
    void close();
    bool closed() const { return m_closed; }

private:
    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    bool m_closed = false;
};

// Opens the pharmacy's event stream and keeps at most one open: opening a stream and
// stopEvents() close the previous one.
class EventStreamClient final : public QObject
{
    Q_OBJECT
public:
    using UriBuilder = std::function<QUrl(const QString &path, const QString &pharmacyId)>;

    EventStreamClient(IdentitySession &identity, HttpTransport &transport, UriBuilder uri,
                      const Timings &timings, QObject *parent = nullptr);

    std::unique_ptr<EventSubscription> events(QString pharmacyId);
    void stopEvents();

    // The client of the stream now open, if any.
    EventsClient *eventsClient() const { return m_eventsClient; }

private:
    friend class EventStreamSubscription;

    IdentitySession &m_identity;
    HttpTransport &m_transport;
    UriBuilder m_uri;
    Timings m_timings;
    QPointer<EventsClient> m_eventsClient;
};

// One listening of the stream. Nothing happens until start(); after cancel() (or the
// destructor) no signal is emitted any more. Each record is delivered as it is read.
class EventStreamSubscription final : public EventSubscription
{
    Q_OBJECT
public:
    EventStreamSubscription(EventStreamClient &owner, QString pharmacyId);
    ~EventStreamSubscription() override;

    void start() override;
    void cancel() override;

private:
    static QCoro::Task<void> open(QPointer<EventStreamSubscription> self);
    void send(const QString &idToken);
    void onHead();
    void onBytes();
    void onFinished();
    void fail(const ApiFailure &failure);
    void closeClient();
    // Emits the records one by one, stopping if the listener cancels or deletes us.
    void deliver(std::vector<EventRecord> records);

    QPointer<EventStreamClient> m_owner;
    QString m_pharmacyId;
    bool m_started = false;
    bool m_done = false;       // cancelled, failed or ended: nothing more is emitted
    bool m_headSeen = false;
    QPointer<EventsClient> m_client;
    QPointer<QNetworkReply> m_reply;
    QTimer m_headTimer;
    QTimer m_silenceTimer;
    EventStreamParser m_parser;
};

} // namespace selvaro::api
