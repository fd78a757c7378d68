#pragma once

#include "common/api_failure.h"
#include "api/rest_pharmacy_gateway.h"
#include "channel/method_dispatcher.h"
#include "common/clock.h"
#include "common/deployment_settings.h"
#include "common/timings.h"
#include "support/event_loop.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>

namespace selvaro::test {

// The host side of the session vault, in memory: "read", "write" and "clear" as the host
// answers them, with a log of the calls and the option to hold replies until told.
class ScriptedVault
{
public:
    ScriptedVault();

    channel::LocalMessenger &messenger() { return m_messenger; }

    std::optional<QString> stored;
    QStringList log;              // "read", "write:<text>", "clear", in the order they arrived
    bool failNext = false;        // the next call answers the error failCode
    QString failCode = QStringLiteral("vault");
    bool hold = false;            // replies wait until answerHeld()

    void answerHeld();
    int heldCount() const { return int(m_held.size()); }

private:
    void answer(const QString &method, const QVariant &argument, channel::PendingReply reply);

    channel::MethodDispatcher m_dispatcher;
    channel::LocalMessenger m_messenger;
    std::vector<std::function<void()>> m_held;
};

// The outcome of a gateway coroutine, captured so a test can start several at once and
// look at each afterwards.
template<typename T>
struct Captured {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    bool done = false;
    std::optional<Value> value;
    std::optional<api::ApiFailure> failure;
};

template<typename T>
QCoro::Task<void> captureInto(QCoro::Task<T> task, std::shared_ptr<Captured<T>> out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value = true;
        } else {
            out->value = co_await std::move(task);
        }
    } catch (const api::ApiFailure &failure) {
        out->failure = failure;
    }
    out->done = true;
}

// Starts the task (gateway coroutines start at once) and answers its future outcome.
template<typename T>
std::shared_ptr<Captured<T>> capture(QCoro::Task<T> task)
{
    auto out = std::make_shared<Captured<T>>();
    captureInto(std::move(task), out);
    return out;
}

// Waits (with a generous deadline) for the outcome.
template<typename T>
Captured<T> &settle(const std::shared_ptr<Captured<T>> &captured)
{
    waitUntil([&] { return captured->done; }, std::chrono::seconds(30));
    return *captured;
}

template<typename T>
Captured<T> run(QCoro::Task<T> task)
{
    auto c = capture(std::move(task));
    return settle(c);
}

// Timings for tests: production values unless a test shrinks one.
inline Timings testTimings()
{
    return Timings{};
}

DeploymentSettings settingsFor(const QString &baseUrl, const QString &caFile);

} // namespace selvaro::test

#include "api/https_peer.h"

namespace selvaro::test {

// A gateway talking to a scripted HTTPS peer, with the in-memory vault and a hand-moved clock.
// The peer's identity routes answer a sign-in with "id-1"/"r-1" and every renewal N with
// "id-<N+2>"/"r-<N+2>", all valid for an hour, until a test replaces them.
struct PeerGateway {
    explicit PeerGateway(Timings t = testTimings(), bool trustPeer = true);

    static constexpr const char *kSignInPath = "/identity/v1/accounts:signInWithPassword";
    static constexpr const char *kResetPath = "/identity/v1/accounts:sendOobCode";
    static constexpr const char *kTokenPath = "/securetoken/v1/token";
    static std::string api(const std::string &path) { return "/desktopPharmacyApi/v1/" + path; }

    // Signs in (remembered or not) and checks it worked.
    void signIn(bool remember = true);

    HttpsPeer peer;
    ScriptedVault vault;
    ManualClock clock;
    Timings timings;
    std::unique_ptr<api::RestPharmacyGateway> gateway;
};

} // namespace selvaro::test
