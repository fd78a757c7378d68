#include "api/event_stream_client.h"

#include "api/api_texts.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <vector>

using namespace Qt::StringLiterals;

namespace selvaro::api {

void EventsClient::close()
{
    m_closed = true;
    if (m_reply)
        m_reply->abort();
}

EventStreamClient::EventStreamClient(IdentitySession &identity, HttpTransport &transport,
                                     UriBuilder uri, const Timings &timings, QObject *parent)
    : QObject(parent)
    , m_identity(identity)
    , m_transport(transport)
    , m_uri(std::move(uri))
    , m_timings(timings)
{
}

std::unique_ptr<EventSubscription> EventStreamClient::events(QString pharmacyId)
{
    return std::make_unique<EventStreamSubscription>(*this, std::move(pharmacyId));
}

void EventStreamClient::stopEvents()
{
    if (EventsClient *client = m_eventsClient) {
        m_eventsClient = nullptr;
        client->close();
    }
}

EventStreamSubscription::EventStreamSubscription(EventStreamClient &owner, QString pharmacyId)
    : m_owner(&owner), m_pharmacyId(std::move(pharmacyId))
{
    // Coarse timers may fire up to 5 % early; a time-out must never cut a stream short.
    m_headTimer.setSingleShot(true);
    m_headTimer.setTimerType(Qt::PreciseTimer);
    m_silenceTimer.setSingleShot(true);
    m_silenceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_headTimer, &QTimer::timeout, this, [this] { fail(connectionLostFailure()); });
    connect(&m_silenceTimer, &QTimer::timeout, this, [this] { fail(connectionLostFailure()); });
}

EventStreamSubscription::~EventStreamSubscription()
{
    m_done = true;
    closeClient();
}

void EventStreamSubscription::start()
{
    if (m_started || m_done)
        return;
    m_started = true;
    open(this);
}

void EventStreamSubscription::cancel()
{
    m_done = true;
    m_headTimer.stop();
    m_silenceTimer.stop();
    closeClient();
}

QCoro::Task<void> EventStreamSubscription::open(QPointer<EventStreamSubscription> self)
{
    QString idToken;
    try {
        QPointer<EventStreamClient> owner = self->m_owner;
        if (!owner)
            throw connectionLostFailure();
        idToken = co_await owner->m_identity.authorize();
    } catch (const ApiFailure &failure) {
        if (self && !self->m_done)
            self->fail(failure);
        co_return;
    }
    if (!self || self->m_done)
        co_return;
    if (!self->m_owner) {
        self->fail(connectionLostFailure());
        co_return;
    }
    self->send(idToken);
}

void EventStreamSubscription::send(const QString &idToken)
{
    EventStreamClient &owner = *m_owner;
    owner.stopEvents();
    m_client = new EventsClient(this);
    owner.m_eventsClient = m_client;

    QNetworkRequest request = owner.m_transport.request(owner.m_uri(u"stream"_s, m_pharmacyId));
    request.setRawHeader("Authorization", "Bearer " + idToken.toUtf8());
    request.setRawHeader("Accept", "text/event-stream");
    // A compressed body would be held back by the compressor until a block fills, and a
    // heartbeat must arrive when it is sent.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    m_reply = m_client->manager().get(request);
    m_client->setReply(m_reply);
    m_reply->setParent(m_client);

    connect(m_reply, &QNetworkReply::metaDataChanged, this, &EventStreamSubscription::onHead);
    connect(m_reply, &QIODevice::readyRead, this, &EventStreamSubscription::onBytes);
    connect(m_reply, &QNetworkReply::finished, this, &EventStreamSubscription::onFinished);
    m_headTimer.start(owner.m_timings.streamHeadTimeout);
}

void EventStreamSubscription::onHead()
{
    if (m_done || m_headSeen || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    m_headSeen = true;
    m_headTimer.stop();
    if (status.toInt() != 200) {
        fail(liveConnectionFailure());
        return;
    }
    if (m_owner)
        m_silenceTimer.start(m_owner->m_timings.streamSilenceTimeout);
}

void EventStreamSubscription::onBytes()
{
    if (!m_headSeen)
        onHead();
    if (m_done || !m_reply)
        return;
    const QByteArray bytes = m_reply->readAll();
    if (bytes.isEmpty())
        return;
    if (m_owner)
        m_silenceTimer.start(m_owner->m_timings.streamSilenceTimeout);

    std::vector<EventRecord> records;
    const EventStreamParser::Status status =
        m_parser.feed(bytes, [&records](EventRecord &&record) { records.push_back(std::move(record)); });
    QPointer<EventStreamSubscription> self(this);
    deliver(std::move(records));
    if (!self || m_done)
        return;
    if (status != EventStreamParser::Status::Ok)
        fail(unreadableReplyFailure());
}

void EventStreamSubscription::deliver(std::vector<EventRecord> records)
{
    QPointer<EventStreamSubscription> self(this);
    for (const EventRecord &record : records) {
        if (!self || m_done)
            return;
        Q_EMIT received(record);
    }
}

void EventStreamSubscription::onFinished()
{
    if (m_done || !m_reply)
        return;
    if (!m_headSeen)
        onHead();
    if (m_done)
        return;
    // Whatever is still buffered belongs to the body.
    if (m_reply->bytesAvailable() > 0)
        onBytes();
    if (m_done || !m_reply)
        return;

    const bool closedFromOutside = m_client && m_client->closed();
    if (closedFromOutside || m_reply->error() != QNetworkReply::NoError) {
        fail(connectionLostFailure());
        return;
    }
    std::vector<EventRecord> records;
    const EventStreamParser::Status status = m_parser.finish(
        [&records](EventRecord &&record) { records.push_back(std::move(record)); });
    QPointer<EventStreamSubscription> self(this);
    deliver(std::move(records));
    if (!self || m_done)
        return;
    if (status != EventStreamParser::Status::Ok) {
        fail(unreadableReplyFailure());
        return;
    }
    m_done = true;
    m_headTimer.stop();
    m_silenceTimer.stop();
    closeClient();
    Q_EMIT ended();
}

void EventStreamSubscription::fail(const ApiFailure &failure)
{
    if (m_done)
        return;
    m_done = true;
    m_headTimer.stop();
    m_silenceTimer.stop();
    closeClient();
    // Last: the listener may delete us from its slot.
    Q_EMIT failed(failure);
}

void EventStreamSubscription::closeClient()
{
    EventsClient *client = m_client;
    if (!client)
        return;
    m_client = nullptr;
    m_reply = nullptr;
    if (m_owner && m_owner->m_eventsClient == client)
        m_owner->m_eventsClient = nullptr;
    // Abort first so the connection is cut now; the manager goes on the next turn of the loop
    // (we may be inside one of its reply's signals).
    client->close();
    client->disconnect(this);
    for (QObject *child : client->children())
        child->disconnect(this);
    client->setParent(nullptr);
    client->deleteLater();
}

} // namespace selvaro::api
