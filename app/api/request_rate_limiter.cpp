#include "api/request_rate_limiter.h"

#include "common/arabic_count.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace selvaro::api {

namespace {

void dropBefore(std::deque<qint64> &times, qint64 limit)
{
    // Times are appended in order, so the old ones sit at the front.
    while (!times.empty() && times.front() < limit)
        times.pop_front();
}

ApiFailure perMinuteFailure()
{
    return ApiFailure(u"resource-exhausted"_s,
                      u"تم الوصول للحد الأقصى من الطلبات في الدقيقة لحماية الخادم؛ تمهل لحظات ثم أعد المحاولة."_s,
                      RequestRateLimiter::kPerMinuteRetryAfter);
}

} // namespace

RequestRateLimiter::RequestRateLimiter(Clock &clock, const Timings &timings)
    : m_clock(clock)
    , m_windowMs(timings.rateWindow.count())
    , m_cooldownMinS(timings.serverCooldownMin.count() / 1000)
    , m_cooldownMaxS(timings.serverCooldownMax.count() / 1000)
{
}

bool RequestRateLimiter::isSearch(const QString &path)
{
    return path == u"inventory-search" || path == u"library" || path == u"catalog";
}

bool RequestRateLimiter::isUpload(const std::optional<QString> &writeAction)
{
    return writeAction && (*writeAction == u"product-image" || *writeAction == u"share-product-image");
}

void RequestRateLimiter::_prune(qint64 nowMs)
{
    const qint64 limit = nowMs - m_windowMs;
    dropBefore(m_all, limit);
    dropBefore(m_searches, limit);
    dropBefore(m_actions, limit);
    dropBefore(m_uploads, limit);
    if (m_cooldownEndMs && nowMs >= *m_cooldownEndMs)
        m_cooldownEndMs.reset();
}

int RequestRateLimiter::remainingCooldownSeconds()
{
    if (!m_cooldownEndMs)
        return 0;
    const qint64 left = *m_cooldownEndMs - m_clock.monotonicMs();
    return left <= 0 ? 0 : int(left / 1000);
}

void RequestRateLimiter::recordServerThrottle(int seconds)
{
    const qint64 clamped = std::clamp<qint64>(seconds, m_cooldownMinS, m_cooldownMaxS);
    const qint64 candidate = m_clock.monotonicMs() + clamped * 1000;
    // A cool-down is only ever lengthened.
    if (!m_cooldownEndMs || candidate > *m_cooldownEndMs)
        m_cooldownEndMs = candidate;
}

void RequestRateLimiter::check(const QString &path, const std::optional<QString> &writeAction)
{
    _prune(m_clock.monotonicMs());
    if (const int n = remainingCooldownSeconds(); n >= 1) {
        throw ApiFailure(u"resource-exhausted"_s,
                         u"تم تفعيل الحد الوقائي للطلبات لحماية النظام؛ انتظر "_s
                             + desk::counted(n, desk::secondsNoun()) + u'.',
                         n);
    }
    if (m_all.size() >= kMaxPerWindow)
        throw perMinuteFailure();
    if ((isSearch(path) && m_searches.size() >= kMaxSearchesPerWindow)
        || (writeAction && m_actions.size() >= kMaxActionsPerWindow))
        throw perMinuteFailure();
    if (isUpload(writeAction) && m_uploads.size() >= kMaxUploadsPerWindow)
        throw perMinuteFailure();
}

QCoro::Task<void> RequestRateLimiter::admit(QString path, std::optional<QString> writeAction)
{
    // The limits are checked once, before waiting for a place: a request that waited still
    // runs even if others started meanwhile.
    check(path, writeAction);
    while (m_running >= kMaxRunning)
        co_await Wake{*this};

    ++m_running;
    const qint64 now = m_clock.monotonicMs();
    m_all.push_back(now);
    if (isSearch(path))
        m_searches.push_back(now);
    if (writeAction)
        m_actions.push_back(now);
    if (isUpload(writeAction))
        m_uploads.push_back(now);
}

void RequestRateLimiter::release()
{
    --m_running;
    if (!m_waiters.empty()) {
        std::coroutine_handle<> next = m_waiters.front();
        m_waiters.pop_front();
        next.resume();
    }
}

} // namespace selvaro::api
