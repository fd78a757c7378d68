#pragma once

#include "common/api_failure.h"
#include "common/clock.h"
#include "common/timings.h"

#include <QCoroTask>
#include <QString>

#include <coroutine>
#include <deque>
#include <optional>

namespace selvaro::api {

// Keeps this client from flooding the back end: at most 4 requests at once, and per sliding
// minute at most 120 requests, 45 searches, 40 actions and 5 photo uploads; and it obeys the
// back end's own throttling with a cool-down. A refusal is raised before anything is sent and
// consumes nothing (no place, no entry in the lists).
class RequestRateLimiter
{
public:
    static constexpr int kMaxRunning = 4;
    static constexpr int kMaxPerWindow = 120;
    static constexpr int kMaxSearchesPerWindow = 45;
    static constexpr int kMaxActionsPerWindow = 40;
    static constexpr int kMaxUploadsPerWindow = 5;
    static constexpr int kPerMinuteRetryAfter = 10;

    RequestRateLimiter(Clock &clock, const Timings &timings);
    RequestRateLimiter(const RequestRateLimiter &) = delete;
    RequestRateLimiter &operator=(const RequestRateLimiter &) = delete;

    // Runs request (a callable answering a QCoro::Task) once the limits allow it; a refusal
    // is thrown as ApiFailure "resource-exhausted". writeAction is the action's name for a
    // POST of an action, none for a read.
    template<typename Request>
    auto run(QString path, Request request, std::optional<QString> writeAction = std::nullopt)
        -> decltype(request())
    {
        co_await admit(std::move(path), std::move(writeAction));
        Place place(*this);
        auto result = co_await request();
        co_return result;
    }

    int remainingCooldownSeconds();
    void recordServerThrottle(int seconds);

    int running() const { return m_running; }
    int waiting() const { return int(m_waiters.size()); }

    static bool isSearch(const QString &path);
    static bool isUpload(const std::optional<QString> &writeAction);

private:
    // Releases one place when the request ends, whichever way it ends.
    class Place
    {
    public:
        explicit Place(RequestRateLimiter &limiter) : m_limiter(limiter) {}
        ~Place() { m_limiter.release(); }
        Place(const Place &) = delete;
        Place &operator=(const Place &) = delete;

    private:
        RequestRateLimiter &m_limiter;
    };

    struct Wake {
        RequestRateLimiter &limiter;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { limiter.m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    // Checks the limits, waits for a place and records the start. (Takes its arguments by
    // value: the caller's stay alive in its frame anyway.)
    QCoro::Task<void> admit(QString path, std::optional<QString> writeAction);
    // Throws the refusal that applies now, if any.
    void check(const QString &path, const std::optional<QString> &writeAction);
    void release();
    void _prune(qint64 nowMs);

    Clock &m_clock;
    qint64 m_windowMs;
    qint64 m_cooldownMinS;
    qint64 m_cooldownMaxS;

    int m_running = 0;
    std::deque<std::coroutine_handle<>> m_waiters;
    std::deque<qint64> m_all;
    std::deque<qint64> m_searches;
    std::deque<qint64> m_actions;
    std::deque<qint64> m_uploads;
    std::optional<qint64> m_cooldownEndMs;
};

} // namespace selvaro::api
