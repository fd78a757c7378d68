#pragma once

#include "support/event_loop.h"
#include "workspace/pharmacy_workspace.h"
#include "workspace/scripted_gateway.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace selvaro::test {

using workspace::ConnectionPhase;
using workspace::PharmacyWorkspace;
using Rows = PharmacyWorkspace::Rows;
using namespace std::chrono_literals;

// The paths of the six resources, in load order.
inline const QStringList allSixPaths{"orders",  "inventory",     "chats",
                                     "finance", "notifications", "profile"};

inline Timings scriptedTimings()
{
    Timings t;
    t.streamWatchdogInterval = 20ms;
    t.invalidationDelay = 60ms;
    t.pollInterval = 1h;  // tests that need the poll shorten it themselves
    t.streamReopenImmediate = 25ms;
    t.streamReopenAfterFirstFailure = 50ms;
    t.streamReopenAfterSecondFailure = 100ms;
    return t;
}

inline QJsonObject notification(const QString &id, const QString &orderId = {}, bool read = false,
                                const QString &type = QStringLiteral("order_new"))
{
    QJsonObject n{{"id", id}, {"read", read}, {"type", type}};
    if (!orderId.isNull())
        n.insert(QStringLiteral("orderId"), orderId);
    return n;
}

inline QJsonObject order(const QString &id, const QString &status = QStringLiteral("pending"))
{
    return QJsonObject{{"id", id}, {"status", status}};
}

// A workspace over a scripted gateway with two pharmacies and empty resources.
class WorkspaceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gw.replies[QStringLiteral("bootstrap")] = QJsonObject{
            {"pharmacies", QJsonArray{QJsonObject{{"id", "p1"}, {"name", "First"}},
                                      QJsonObject{{"id", "p2"}, {"name", "Second"}}}},
            {"uid", "u1"},
            {"name", "Owner"}};
        for (const QString &e : allSixPaths)
            gw.replies[e] = envelope({});
        gw.replies[QStringLiteral("finance")] = QJsonObject{{"balanceMillis", 1500}};
        gw.replies[QStringLiteral("profile")] = QJsonObject{{"name", "First Renamed"}};
        gw.replies[QStringLiteral("health")] = QJsonObject{{"ok", true}};
        ws = std::make_unique<PharmacyWorkspace>(gw, timings, clock);
    }

    void TearDown() override
    {
        // Let answers already on their way land before the workspace goes.
        spin(30ms);
        ws.reset();
    }

    // reconnect, then the first heartbeat.
    void goOnline(const QString &pharmacy = {})
    {
        QCoro::waitFor(ws->reconnect(pharmacy));
        ASSERT_EQ(ws->phase(), ConnectionPhase::connecting);
        ASSERT_NE(gw.stream(), nullptr);
        gw.stream()->push(QStringLiteral("heartbeat"));
        ASSERT_EQ(ws->phase(), ConnectionPhase::online);
    }

    // Endpoints read by get() since the last forget(), in call order.
    // Each path read, once, in the order of its first read (the orders are read twice: the
    // active set and the newest page).
    QStringList reads() const
    {
        QStringList out;
        for (const auto &c : gw.callsOf(QStringLiteral("get")))
            out.append(c.path);
        out.removeDuplicates();
        return out;
    }

    ScriptedGateway gw;
    ManualClock clock;
    Timings timings = scriptedTimings();
    std::unique_ptr<PharmacyWorkspace> ws;
};

} // namespace selvaro::test
