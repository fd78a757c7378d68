#pragma once

// The desk of the reach tests: a scripted workspace whose clock moves by hand, the host's
// "alert" answered at once and recorded, and the user's settings in a folder of the run's own.
#include "channel/method_dispatcher.h"
#include "common/clock.h"
#include "common/timings.h"
#include "scripted_gateway.h"
#include "shell/workspace_screen.h"
#include "support/event_loop.h"
#include "support/test_services.h"
#include "workspace/pharmacy_workspace.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QJsonArray>
#include <QSettings>

#include <memory>

namespace selvaro::test {

inline constexpr qint64 kMinute = 60'000;

QJsonObject notification(const QString &id, const QString &title, const QString &orderId = {},
                         const QString &patient = {});
QJsonObject order(const QString &id, const QString &status = QStringLiteral("pending"));

class Reach : public ::testing::Test
{
protected:
    void SetUp() override;

    // The stream's first record brings the desk online.
    void goOnline(const QString &pharmacy = {});
    void openDesk();
    void deliver(const QJsonArray &rows);
    void setOrders(const QJsonArray &rows);
    // Moves the clock and lets the reminder look at it.
    void advance(qint64 ms);
    void chooseReminder(int minutes);
    QWidget *reminderBanner() const;

    Timings timings;
    ManualClock clock;
    ScriptedGateway gateway;
    workspace::PharmacyWorkspace workspace{gateway, timings, clock};
    channel::MethodDispatcher dispatcher;
    channel::LocalMessenger messenger;
    TestServices services{&messenger, timings, clock};
    std::unique_ptr<shell::WorkspaceScreen> screen;
    QList<QVariantMap> calls;
};

} // namespace selvaro::test
