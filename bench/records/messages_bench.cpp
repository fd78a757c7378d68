// The messages screen with a chat of 5,000 messages: one page of older messages inserted
// above (the view keeps its place) and one new message appended, each followed by the
// repaint of the visible messages. The goal is one 16 ms frame each.
#include "records/messages_screen.h"
#include "support/immediate_gateway.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QListView>

#include <cstdio>

using namespace selvaro;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kChatSize = 5000;
constexpr int kPage = 25;

QJsonObject message(qint64 n)
{
    static const QString texts[] = {
        u"السلام عليكم، هل يتوفر دواء أوجمنتين 1 غرام؟"_s,
        u"Do you have Panadol Extra? I need two boxes."_s,
        u"نعم متوفر، السعر 12.500 د.ل للعلبة. يمكنك الاستلام اليوم حتى الساعة العاشرة مساءً."_s,
        u"شكراً، سأمر بعد العصر إن شاء الله. Is the pharmacy open on Friday?"_s,
    };
    return QJsonObject{{u"id"_s, u"m%1"_s.arg(n, 8, 10, QChar(u'0'))},
                       {u"senderId"_s, n % 3 == 0 ? u"u1"_s : u"patient"_s},
                       {u"text"_s, texts[n % 4]}};
}

QJsonArray range(qint64 from, qint64 to)
{
    QJsonArray rows;
    for (qint64 n = from; n < to; ++n)
        rows.append(message(n));
    return rows;
}

// The open chat: `held` answers a reload (the list the screen shows, newest last); "older"
// pages come from below the oldest message.
class ChatGateway final : public test::ImmediateGateway
{
public:
    qint64 oldest = 1'000'000;
    qint64 newest = 1'000'000 + kChatSize;
    QJsonArray held = range(oldest, newest);

    void appendOne()
    {
        held.append(message(newest++));
    }

    QCoro::Task<QJsonObject> get(QString path, QString pharmacyId, api::Query query) override
    {
        if (!path.endsWith(u"/messages"_s))
            co_return co_await ImmediateGateway::get(path, pharmacyId, query);
        if (!query.isEmpty()) {
            oldest -= kPage;
            QJsonArray page = range(oldest, oldest + kPage);
            for (const QJsonValue &row : held)
                page.append(row);
            held = page;
            co_return QJsonObject{{u"rows"_s, range(oldest, oldest + kPage)}, {u"nextCursor"_s, u"more"_s}};
        }
        co_return QJsonObject{{u"rows"_s, held}, {u"nextCursor"_s, u"more"_s}};
    }
};

struct Desk {
    ChatGateway gateway;
    Timings timings;
    ManualClock clock;
    std::unique_ptr<workspace::PharmacyWorkspace> ws;
    std::unique_ptr<records::MessagesScreen> screen;

    Desk()
    {
        gateway.replies[u"bootstrap"_s] = QJsonObject{
            {u"pharmacies"_s, QJsonArray{QJsonObject{{u"id"_s, u"p1"_s}}}}, {u"uid"_s, u"u1"_s}};
        for (const workspace::Resource r : workspace::allResources())
            gateway.replies[workspace::resourcePath(r)] = QJsonObject{{u"rows"_s, QJsonArray{}}, {u"nextCursor"_s, QJsonValue::Null}};
        gateway.replies[u"chats"_s] = QJsonObject{
            {u"rows"_s, QJsonArray{QJsonObject{{u"id"_s, u"c1"_s}, {u"patientName"_s, u"سالم"_s}}}},
            {u"nextCursor"_s, QJsonValue::Null}};
        ws = std::make_unique<workspace::PharmacyWorkspace>(gateway, timings, clock);
        QCoro::waitFor(ws->reconnect());
        gateway.stream->push(u"heartbeat"_s);
        screen = std::make_unique<records::MessagesScreen>(*ws);
        screen->resize(1100, 760);
        screen->show();
        QCoro::waitFor(screen->openChat(u"c1"_s));
        QApplication::processEvents();
    }

    void frame()
    {
        screen->messageList()->viewport()->repaint();
    }
};

// Built once, on first use, and kept to the end of the process (it holds widgets, which must
// not outlive the application object).
Desk &desk()
{
    static Desk *d = new Desk;
    return *d;
}

void BM_PageBack(benchmark::State &state)
{
    Desk &d = desk();
    for (auto _ : state) {
        QCoro::waitFor(d.ws->openChat(u"c1"_s, true));
        d.frame();
    }
    state.counters["messages"] = double(d.ws->messages().size());
}

void BM_AppendOne(benchmark::State &state)
{
    Desk &d = desk();
    for (auto _ : state) {
        state.PauseTiming();
        d.gateway.appendOne();
        state.ResumeTiming();
        QCoro::waitFor(d.ws->openChat(u"c1"_s));
        d.frame();
    }
    state.counters["messages"] = double(d.ws->messages().size());
}

BENCHMARK(BM_PageBack)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AppendOne)->Unit(benchmark::kMillisecond)->Iterations(20);

// Prints each figure on its own line besides Google Benchmark's table.
class FigureReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const double ms = run.GetAdjustedRealTime();
            std::printf("figure: %s %.2f ms per change (goal under 16 ms: %s)\n",
                        run.benchmark_name().c_str(), ms, ms < 16.0 ? "met" : "missed");
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    ui::applyTheme(app, false);
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
