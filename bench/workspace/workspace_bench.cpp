// The workspace's list work on large replies: merging by id, folding notifications per
// order, and applying an orders reply. All of it must grow linearly with the rows.
#include "support/immediate_gateway.h"
#include "workspace/pharmacy_workspace.h"

#include <QJsonArray>

#include <benchmark/benchmark.h>

using selvaro::workspace::PharmacyWorkspace;
using Rows = PharmacyWorkspace::Rows;

namespace {

QJsonObject orderRow(int i, const char *status = "pending")
{
    return QJsonObject{{"id", QStringLiteral("order-%1").arg(i)},
                       {"status", QString::fromLatin1(status)},
                       {"patientName", QStringLiteral("مريض %1").arg(i)},
                       {"totalMillis", i * 1250},
                       {"prescriptionPath", QStringLiteral("rx/%1.jpg").arg(i)},
                       {"createdAt", "2026-12-20T10:00:00Z"}};
}

Rows orders(int n, int offset = 0)
{
    Rows rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows.append(orderRow(i + offset));
    return rows;
}

// Newest first; every order has about four notifications, some repeat an id.
Rows notificationRows(int n)
{
    Rows rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        rows.append(QJsonObject{{"id", QStringLiteral("n-%1").arg(i % 17 == 16 ? i - 1 : i)},
                                {"orderId", QStringLiteral("order-%1").arg(i / 4)},
                                {"type", i % 3 ? "order_event" : "chat_message"},
                                {"read", i % 5 == 0},
                                {"title", "طلب جديد"}});
    }
    return rows;
}

QJsonObject envelope(const Rows &rows)
{
    QJsonArray array;
    for (const auto &r : rows)
        array.append(r);
    return QJsonObject{{"rows", array}, {"nextCursor", QJsonValue()}};
}

void BM_Merge(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const Rows base = orders(n);
    const Rows extra = orders(n / 2, n / 2);  // half overlaps, half is new
    for (auto _ : state)
        benchmark::DoNotOptimize(PharmacyWorkspace::merge(base, extra));
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * (n + n / 2));
}
BENCHMARK(BM_Merge)->RangeMultiplier(10)->Range(100, 100'000)->Complexity()->Unit(benchmark::kMillisecond);

// The floor under BM_Merge: only copying the same rows into a new list (no ids, no hash),
// to tell cache effects of many separately allocated records from the merge's own cost.
void BM_CopyRowsOnly(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const Rows base = orders(n);
    const Rows extra = orders(n / 2, n / 2);
    for (auto _ : state) {
        Rows out;
        out.reserve(base.size() + extra.size());
        for (const auto &r : base)
            out.append(r);
        for (const auto &r : extra)
            out.append(r);
        benchmark::DoNotOptimize(out);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_CopyRowsOnly)->RangeMultiplier(10)->Range(100, 100'000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_CollapseOrderNotifications(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const Rows rows = notificationRows(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(PharmacyWorkspace::collapseOrderNotifications(rows));
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CollapseOrderNotifications)->RangeMultiplier(10)->Range(100, 100'000)->Complexity()->Unit(benchmark::kMillisecond);

// A refresh of "orders" answering 1,000 rows, through the workspace's whole path (read,
// envelope check, de-duplication, notification of listeners).
void BM_ApplyOrdersReply(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    selvaro::test::ImmediateGateway gateway;
    gateway.replies[QStringLiteral("bootstrap")] =
        QJsonObject{{"pharmacies", QJsonArray{QJsonObject{{"id", "p1"}, {"name", "P"}}}}, {"uid", "u"}};
    for (const selvaro::workspace::Resource r : selvaro::workspace::allResources())
        gateway.replies[selvaro::workspace::resourcePath(r)] = envelope({});
    gateway.replies[QStringLiteral("orders")] = envelope(orders(n));
    selvaro::ManualClock clock;
    PharmacyWorkspace ws(gateway, selvaro::Timings::production(), clock);
    QCoro::waitFor(ws.reconnect());
    gateway.stream->push(QStringLiteral("heartbeat"));
    const selvaro::workspace::Resources onlyOrders{selvaro::workspace::Resource::orders};
    for (auto _ : state) {
        QCoro::waitFor(ws.refresh(onlyOrders));
        benchmark::DoNotOptimize(ws.orders().size());
    }
    if (ws.orders().size() != n)
        state.SkipWithError("orders not applied");
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ApplyOrdersReply)->Arg(1'000)->Unit(benchmark::kMillisecond);

} // namespace
