#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace selvaro::api {

// The outcome of one piece of work that several coroutines wait for: a value (or nothing,
// for void) or an exception. Waiters are resumed in the order they started waiting, from
// inside resolve()/fail(); each gets its own copy of the value or the same exception rethrown.
// Waiting for an outcome that is already settled returns at once.
//
// Single-threaded by design: everything here runs on the UI thread.
template<typename T>
class SharedOutcome : public std::enable_shared_from_this<SharedOutcome<T>>
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

public:
    static std::shared_ptr<SharedOutcome> create() { return std::make_shared<SharedOutcome>(); }

    bool settled() const { return m_settled; }

    template<typename... V>
    void resolve(V &&...value)
    {
        if (m_settled)
            return;
        if constexpr (std::is_void_v<T>)
            m_value.emplace(true);
        else
            m_value.emplace(std::forward<V>(value)...);
        settle();
    }

    void fail(std::exception_ptr error)
    {
        if (m_settled)
            return;
        m_error = std::move(error);
        settle();
    }

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<SharedOutcome> outcome, bool ignoreFailure)
            : m_outcome(std::move(outcome)), m_ignoreFailure(ignoreFailure)
        {
        }
        bool await_ready() const noexcept { return m_outcome->m_settled; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            m_outcome->m_waiters.push_back(handle);
        }
        T await_resume()
        {
            if (m_outcome->m_error && !m_ignoreFailure)
                std::rethrow_exception(m_outcome->m_error);
            if constexpr (!std::is_void_v<T>)
                return m_outcome->valueOrDefault();
        }

    private:
        // Holding the outcome keeps it alive while this waiter sleeps.
        std::shared_ptr<SharedOutcome> m_outcome;
        bool m_ignoreFailure;
    };

    // co_await outcome->wait(): the value, or the failure rethrown.
    Awaiter wait() { return Awaiter(this->shared_from_this(), false); }
    // Waits for the outcome to settle and ignores a failure (only for void outcomes' order).
    Awaiter settledWait() { return Awaiter(this->shared_from_this(), true); }

private:
    Stored valueOrDefault() const { return m_value ? *m_value : Stored{}; }

    void settle()
    {
        m_settled = true;
        // A resumed waiter may start waiting again elsewhere; take the list first. The
        // outcome stays alive while its waiters run.
        auto self = this->shared_from_this();
        std::vector<std::coroutine_handle<>> waiters;
        waiters.swap(m_waiters);
        for (std::coroutine_handle<> handle : waiters)
            handle.resume();
    }

    bool m_settled = false;
    std::optional<Stored> m_value;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace selvaro::api
