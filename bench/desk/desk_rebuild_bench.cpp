// How long the desk takes to follow one workspace change with 1,000 loaded orders and 20
// unread notifications (the workspace keeps the newest five as live alerts). The goal is one
// 16 ms frame per change.
#include "common/clock.h"
#include "common/timings.h"
#include "desk/scripted_gateway.h"
#include "shell/workspace_screen.h"
#include "support/test_services.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>

using namespace selvaro;
using namespace Qt::Literals::StringLiterals;
using selvaro::workspace::Resource;

namespace {

// The id of the n-th generated order; notifications and selections name the same orders.
QString orderId(int n)
{
    return u"ord-%1"_s.arg(n, 6, 10, QChar(u'0'));
}

// One page holding all the rows.
QJsonObject onePage(const QJsonArray &rows)
{
    return QJsonObject{{u"rows"_s, rows}, {u"nextCursor"_s, QJsonValue::Null}};
}

QJsonArray orderRows(int count, int salt)
{
    static const char16_t *statuses[] = {u"pending", u"confirmed", u"patient_confirmed", u"preparing",
                                         u"ready", u"completed", u"cancelled", u"not_found"};
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QJsonObject{
            {u"id"_s, orderId(i)},
            {u"status"_s, QString::fromUtf16(statuses[(i + salt) % 8])},
            {u"schemaVersion"_s, 2},
            {u"patientName"_s, u"مريض رقم %1"_s.arg(i)},
            {u"createdAt"_s, u"2026-12-19T08:%1:00Z"_s.arg(i % 60, 2, 10, QChar(u'0'))},
            {u"totalPrice"_s, 12.5 + i},
            {u"items"_s, QJsonArray{QJsonObject{{u"name"_s, u"بانادول"_s}, {u"quantity"_s, 2}, {u"price"_s, 6.25}}}},
        });
    }
    return rows;
}

QJsonArray notificationRows(int count, int from)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QJsonObject{{u"id"_s, u"n%1"_s.arg(from + i)},
                                {u"orderId"_s, orderId(from + i)},
                                {u"title"_s, u"طلب جديد"_s},
                                {u"type"_s, u"order_new"_s},
                                {u"read"_s, false}});
    }
    return rows;
}

struct Desk {
    Desk()
    {
        gateway.replies[u"orders"_s] = onePage(orderRows(1000, 0));
        gateway.setNotifications(notificationRows(20, 0));
        workspace.reconnect();
        gateway.stream->push(u"heartbeat"_s);
        // A second reply with twenty new unread ones makes live alerts.
        gateway.setNotifications(notificationRows(20, 100));
        workspace.refresh({Resource::notifications});
        screen = std::make_unique<shell::WorkspaceScreen>(workspace, false, [] {}, services.services);
        screen->resize(1280, 800);
        screen->show();
        QCoreApplication::processEvents();
    }
    Timings timings;
    ManualClock clock;
    test::ScriptedGateway gateway;
    workspace::PharmacyWorkspace workspace{gateway, timings, clock};
    test::TestServices services{nullptr, timings, clock};
    std::unique_ptr<shell::WorkspaceScreen> screen;
};

// Built by the first benchmark that needs it and destroyed by main() while the application
// still exists: widgets outliving QApplication crash at exit.
std::unique_ptr<Desk> &deskInstance()
{
    static std::unique_ptr<Desk> d;
    return d;
}

Desk &desk()
{
    std::unique_ptr<Desk> &d = deskInstance();
    if (!d)
        d = std::make_unique<Desk>();
    return *d;
}

// A change that leaves the lists as they are (a selection): every listener runs once.
void BM_DeskFollowsSelection(benchmark::State &state)
{
    Desk &d = desk();
    int i = 0;
    for (auto _ : state) {
        d.workspace.selectOrder(orderId(i++ % 1000));
        benchmark::DoNotOptimize(d.screen->selectedSection());
    }
    state.counters["alerts"] = double(d.workspace.alerts().size());
    state.counters["orders"] = double(d.workspace.orders().size());
}
BENCHMARK(BM_DeskFollowsSelection)->Unit(benchmark::kMillisecond);

// A reloaded orders list: the list model is reset, badges and banners follow.
void BM_DeskFollowsNewOrdersReply(benchmark::State &state)
{
    Desk &d = desk();
    const QJsonObject a = onePage(orderRows(1000, 1));
    const QJsonObject b = onePage(orderRows(1000, 2));
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.gateway.replies[u"orders"_s] = (i++ % 2) ? a : b;
        state.ResumeTiming();
        d.workspace.refresh({Resource::orders});
    }
}
BENCHMARK(BM_DeskFollowsNewOrdersReply)->Unit(benchmark::kMillisecond);

// One change followed by drawing the whole desk once, as the next frame would.
void BM_DeskChangeAndFrame(benchmark::State &state)
{
    Desk &d = desk();
    int i = 0;
    for (auto _ : state) {
        d.workspace.selectOrder(orderId(i++ % 1000));
        benchmark::DoNotOptimize(d.screen->grab());
    }
}
BENCHMARK(BM_DeskChangeAndFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SELVARO_TEST", "1");
    QApplication app(argc, argv);
    ui::applyTheme(app, false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    deskInstance().reset();
    return 0;
}
