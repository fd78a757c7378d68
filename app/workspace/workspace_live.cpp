#include "workspace/pharmacy_workspace.h"

#include "common/json_fields.h"
#include "workspace/workspace_internal.h"

namespace selvaro::workspace {

using namespace internal;
using api::ApiFailure;
using api::EventRecord;
using api::EventSubscription;

// ---------------------------------------------------------------------------------------------
// Live updates

void PharmacyWorkspace::_openEventsStream(qint64 g)
{
    if (m_generation != g || m_pharmacyId.isEmpty())
        return;
    _releaseSubscription();
    _cancelStreamTimers();
    m_gateway->stopEvents();

    m_lastStreamActivity = m_clock.now();
    m_lastStreamActivityMs = m_clock.monotonicMs();
    m_streamOpenedMs = *m_lastStreamActivityMs;

    std::unique_ptr<EventSubscription> subscription = m_gateway->events(m_pharmacyId);
    EventSubscription *s = subscription.get();
    connect(s, &EventSubscription::received, this,
            [this, g](const EventRecord &record) { _onStreamRecord(g, record); });
    connect(s, &EventSubscription::failed, this, [this, g](const ApiFailure &) {
        if (m_generation == g)
            _scheduleStreamRecovery(g, /*countFailure=*/true, /*immediate=*/false);
    });
    connect(s, &EventSubscription::ended, this, [this, g] {
        if (m_generation == g)
            _scheduleStreamRecovery(g, /*countFailure=*/false, /*immediate=*/true);
    });
    m_eventSubscription = std::move(subscription);
    m_watchdogGeneration = g;
    m_streamWatchdog.start();
    // Last: a stream may fail at once, and its handlers expect everything above in place.
    s->start();
}

void PharmacyWorkspace::_onStreamRecord(qint64 g, const EventRecord &record)
{
    if (m_generation != g)
        return;
    // Any other event is not for this client and is ignored.
    const std::optional<StreamEvent> event = streamEventNamed(record.event);
    if (event == StreamEvent::locked) {
        lock(streamLockedMessage);
    } else if (event == StreamEvent::rotate) {
        m_streamFailures = 0;
        _scheduleStreamRecovery(g, /*countFailure=*/false, /*immediate=*/true);
    } else if (event == StreamEvent::heartbeat) {
        m_lastStreamActivity = m_clock.now();
        m_lastStreamActivityMs = m_clock.monotonicMs();
        m_streamFailures = 0;
        m_streamLive = true;
        const bool cameOnline = m_phase == ConnectionPhase::connecting;
        if (cameOnline)
            m_phase = ConnectionPhase::online;
        _notify();
        // "Reconnect and check": once online, the operation's outcome is read once (never
        // re-sent); the pharmacist settles an "unknown" answer from the desk.
        if (cameOnline && m_checkOnReconnect == g && m_pending) {
            m_checkOnReconnect = -1;
            auto check = checkPending();
            Q_UNUSED(check);
        }
    } else if (event == StreamEvent::invalidate) {
        if (m_phase != ConnectionPhase::online)
            return;
        const bool wasLive = m_streamLive;
        m_streamLive = true;
        const QString changed = record.data.isObject()
            ? textOf(record.data.toObject(), QStringLiteral("resource")) : QString();
        for (const Resource resource : resourcesInvalidatedBy(changed))
            m_pendingInvalidations.insert(resource);
        m_invalidationDelay.start();
        if (!wasLive)
            _notify();
    }
}

void PharmacyWorkspace::_scheduleStreamRecovery(qint64 g, bool countFailure, bool immediate)
{
    if (m_generation != g)
        return;
    _releaseSubscription();
    m_streamWatchdog.stop();
    m_gateway->stopEvents();
    if (countFailure)
        ++m_streamFailures;
    if (m_streamFailures >= m_timings.streamFailuresBeforeLock) {
        lock();
        return;
    }
    m_streamRetryTimer.stop();
    m_retryGeneration = g;
    m_streamRetryTimer.start(_retryDelay(immediate));
}

Ms PharmacyWorkspace::_retryDelay(bool immediate) const
{
    if (immediate)
        return m_timings.streamReopenImmediate;
    // One second per counted failure, between one and four.
    if (m_streamFailures <= 1)
        return m_timings.streamReopenAfterFirstFailure;
    if (m_streamFailures == 2)
        return m_timings.streamReopenAfterSecondFailure;
    return m_timings.streamReopenAfterFirstFailure * std::min(m_streamFailures, 4);
}

void PharmacyWorkspace::_onStreamRetry()
{
    if (m_generation == m_retryGeneration)
        _openEventsStream(m_retryGeneration);
}

void PharmacyWorkspace::_onWatchdog()
{
    const qint64 g = m_watchdogGeneration;
    if (m_generation != g)
        return;
    const qint64 since = m_lastStreamActivityMs.value_or(m_streamOpenedMs);
    if (m_clock.monotonicMs() - since >= m_timings.streamSilenceTimeout.count())
        _scheduleStreamRecovery(g, /*countFailure=*/true, /*immediate=*/false);
}

void PharmacyWorkspace::_onPoll()
{
    if (m_streamLive && m_lastFullLoadMs
        && m_clock.monotonicMs() - *m_lastFullLoadMs < m_timings.pollFullReloadAge.count())
        return;
    auto reload = refresh({}, /*throttled=*/true);
    Q_UNUSED(reload);
}

void PharmacyWorkspace::_onInvalidationDelay()
{
    const Resources resources(m_pendingInvalidations.cbegin(), m_pendingInvalidations.cend());
    m_pendingInvalidations.clear();
    auto reload = refresh(resources, /*throttled=*/true);
    Q_UNUSED(reload);
}

} // namespace selvaro::workspace
