// The order desk's figures: a keystroke in the search over 5,000 loaded orders (beside a plain
// std::sort and substring filter over the same rows), the rebuild of a 40-line order detail
// (and that a heartbeat rebuilds nothing), and a 12-megapixel prescription from bytes to the
// viewer's first paint, then one zoom or pan step; and a live desk of 400 active orders beside
// 5,000 loaded ones: a refresh merged and the list repainted, and a keystroke over them.
#include "common/clock.h"
#include "common/timings.h"
#include "desk/order_detail.h"
#include "desk/orders_screen.h"
#include "desk/prescription_reading.h"
#include "desk/scripted_gateway.h"
#include "rules/image_decode.h"
#include "rules/order_desk_rules.h"
#include "support/test_services.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QListView>
#include <QPainter>

#include <algorithm>
#include <cstdio>

using namespace selvaro;
using namespace Qt::Literals::StringLiterals;
using selvaro::workspace::Resource;

namespace {

QJsonArray orderRows(int count)
{
    static const char16_t *statuses[] = {u"pending",   u"confirmed", u"patient_confirmed",
                                         u"preparing", u"ready",     u"completed",
                                         u"cancelled", u"not_found"};
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QJsonObject{
            {u"id"_s, u"ord-%1"_s.arg(i, 6, 10, QChar(u'0'))},
            {u"status"_s, QString::fromUtf16(statuses[i % 8])},
            {u"schemaVersion"_s, 2},
            {u"patientName"_s, i % 3 ? u"مريض رقم %1"_s.arg(i) : u"Patient Number %1"_s.arg(i)},
            {u"createdAt"_s, u"2026-12-%1T%2:%3:00Z"_s.arg(1 + i % 28, 2, 10, QChar(u'0'))
                                 .arg(i % 24, 2, 10, QChar(u'0'))
                                 .arg(i % 60, 2, 10, QChar(u'0'))},
            {u"totalPrice"_s, 12.5 + i},
        });
    }
    return rows;
}

QJsonObject fortyLines(int salt)
{
    QJsonArray items;
    for (int i = 0; i < 40; ++i)
        items.append(QJsonObject{{u"lineId"_s, u"L%1"_s.arg(i)},
                                 {u"name"_s, u"Augmentin %1 mg"_s.arg(250 + i + salt)},
                                 {u"quantity"_s, 1 + i % 3},
                                 {u"price"_s, 4.25 + i}});
    return QJsonObject{{u"id"_s, u"ord-000001"_s},
                       {u"status"_s, u"preparing"_s},
                       {u"schemaVersion"_s, 2},
                       {u"patientName"_s, u"سارة Ben Ali"_s},
                       {u"createdAt"_s, u"2026-12-19T08:00:00Z"_s},
                       {u"updatedAt"_s, u"2026-12-19T09:00:00Z"_s},
                       {u"items"_s, items},
                       {u"totalPrice"_s, 300 + salt},
                       {u"notes"_s, u"اتصل قبل التجهيز"_s}};
}

struct Desk {
    Desk()
    {
        gateway.replies[u"orders"_s] =
            QJsonObject{{u"rows"_s, orderRows(5000)}, {u"nextCursor"_s, QJsonValue::Null}};
        workspace.reconnect();
        gateway.stream->push(u"heartbeat"_s);
        orders = std::make_unique<desk::OrdersScreen>(workspace, services.services);
        orders->resize(1200, 800);
        orders->show();
        detail = std::make_unique<desk::OrderDetail>(workspace, services.services, fortyLines(0));
        detail->resize(700, 800);
        detail->show();
        QCoreApplication::processEvents();
    }
    Timings timings;
    ManualClock clock;
    test::ScriptedGateway gateway;
    workspace::PharmacyWorkspace workspace{gateway, timings, clock};
    test::TestServices services{nullptr, timings, clock};
    std::unique_ptr<desk::OrdersScreen> orders;
    std::unique_ptr<desk::OrderDetail> detail;
};

// Kept until the process ends (widgets must not outlive the application object's destructor).
Desk &desk()
{
    static Desk *d = new Desk;
    return *d;
}

const QString queries[] = {u"مريض رقم 1"_s, u"مريض رقم 12"_s, u"ORD-0001"_s, u"patient"_s};

void BM_SearchKeystroke5000(benchmark::State &state)
{
    Desk &d = desk();
    int i = 0;
    for (auto _ : state)
        d.orders->setQuery(queries[i++ % 4]);
    state.counters["rows"] = double(d.orders->model()->rowCount());
}
BENCHMARK(BM_SearchKeystroke5000)->Unit(benchmark::kMillisecond);

// Collapse, filter and sort from scratch (what a changed orders list costs once).
void BM_CollapseFilterSortFromScratch5000(benchmark::State &state)
{
    Desk &d = desk();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            desk::visibleOrders(d.workspace.orders(), {queries[i++ % 4], desk::OrdersFilter::all, true}));
}
BENCHMARK(BM_CollapseFilterSortFromScratch5000)->Unit(benchmark::kMillisecond);

// The plain reference: std::sort of prepared rows by a number and a substring test.
struct PlainRow {
    QString text;
    qint64 key;
};
std::vector<PlainRow> plainRows()
{
    std::vector<PlainRow> rows;
    for (const QJsonObject &o : desk().workspace.orders())
        rows.push_back({desk::orderSearchText(o), desk::orderSortKey(o)});
    return rows;
}
void plainSearch(const std::vector<PlainRow> &rows, const QString &query)
{
    std::vector<const PlainRow *> kept;
    const QString needle = query.toLower();
    for (const PlainRow &r : rows)
        if (r.text.contains(needle))
            kept.push_back(&r);
    std::sort(kept.begin(), kept.end(),
              [](const PlainRow *a, const PlainRow *b) { return a->key < b->key; });
    benchmark::DoNotOptimize(kept.data());
}
void BM_PlainSortAndSubstring5000(benchmark::State &state)
{
    const auto rows = plainRows();
    int i = 0;
    for (auto _ : state)
        plainSearch(rows, queries[i++ % 4]);
}
BENCHMARK(BM_PlainSortAndSubstring5000)->Unit(benchmark::kMillisecond);

void BM_DetailRebuild40Lines(benchmark::State &state)
{
    Desk &d = desk();
    const QJsonObject a = fortyLines(1), b = fortyLines(2);
    int i = 0;
    for (auto _ : state) {
        d.detail->setOrder(i++ % 2 ? a : b);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}
BENCHMARK(BM_DetailRebuild40Lines)->Unit(benchmark::kMillisecond);

QByteArray twelveMegapixelJpeg()
{
    QImage photo(4000, 3000, QImage::Format_RGB32);
    QPainter p(&photo);
    p.fillRect(photo.rect(), QColor(240, 232, 210));
    p.setPen(QPen(QColor(20, 30, 90), 6));
    for (int y = 100; y < 3000; y += 60)
        p.drawLine(200, y, 3800, y + (y % 120));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG", 85);
    return bytes;
}

const QByteArray &photoBytes()
{
    static const QByteArray bytes = twelveMegapixelJpeg();
    return bytes;
}

// Decoding (on the worker in the program) and the viewer's first paint.
void BM_PrescriptionDecodeToFirstPaint12MP(benchmark::State &state)
{
    for (auto _ : state) {
        DecodedImage image = decodeImage(photoBytes());
        desk::PrescriptionZoomViewer viewer(std::move(image), {});
        viewer.resize(1100, 760);
        benchmark::DoNotOptimize(viewer.area()->grab());
    }
}
BENCHMARK(BM_PrescriptionDecodeToFirstPaint12MP)->Unit(benchmark::kMillisecond);

struct Viewer {
    Viewer() : viewer(decodeImage(photoBytes()), {})
    {
        viewer.resize(1100, 760);
        viewer.show();
        viewer.area()->grab();
    }
    desk::PrescriptionZoomViewer viewer;
};

void BM_PrescriptionZoomStep(benchmark::State &state)
{
    static Viewer &v = *new Viewer;
    int i = 0;
    for (auto _ : state) {
        v.viewer.setZoom(1.0 + (i++ % 14) * 0.5);
        benchmark::DoNotOptimize(v.viewer.area()->grab());
    }
}
BENCHMARK(BM_PrescriptionZoomStep)->Unit(benchmark::kMillisecond);

void BM_PrescriptionPanStep(benchmark::State &state)
{
    static Viewer &v = *new Viewer;
    v.viewer.setZoom(3.0);
    int i = 0;
    for (auto _ : state) {
        QTransform t = v.viewer.area()->transformation();
        t.setMatrix(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), -200.0 - (i++ % 40) * 10,
                    -150.0, 1);
        v.viewer.area()->setTransformation(t);
        benchmark::DoNotOptimize(v.viewer.area()->grab());
    }
}
BENCHMARK(BM_PrescriptionPanStep)->Unit(benchmark::kMillisecond);

// The median of a few runs of f, in milliseconds.
template<typename F> double medianMs(int runs, F f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f(i);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A live desk under load: 400 active orders beside 5,000 closed ones, all loaded (54 pages of
// 100), on a back end that answers at once; each refresh brings one new order and one status
// change, so the merge and the list's rows have real work.
struct LiveDesk {
    LiveDesk()
    {
        const QJsonArray rows = orderRows(5400);
        for (qsizetype i = rows.size() - 1; i >= 0; --i) { // newest first
            QJsonObject o = rows[i].toObject();
            o[u"status"_s] = i < 400 ? u"pending"_s : (i % 2 ? u"completed"_s : u"cancelled"_s);
            server.append(o);
        }
        gateway.answer = [this](const QString &path, const api::Query &query) {
            return path == u"orders"_s ? std::optional(answer(query)) : std::nullopt;
        };
        preparePages();
        workspace.reconnect();
        gateway.stream->push(u"heartbeat"_s);
        while (!workspace.ordersCursor().isEmpty())
            QCoro::waitFor(workspace.loadMore(Resource::orders));
        orders = std::make_unique<desk::OrdersScreen>(workspace, services.services);
        orders->resize(1200, 800);
        orders->show();
        QCoreApplication::processEvents();
    }
    // The back end's pages are made before a refresh is timed, so only the client is measured.
    void preparePages()
    {
        pages.clear();
        for (const bool active : {true, false}) {
            for (int from = 0;; from += 100) {
                const QString key = (active ? u"a:"_s : u"p:"_s) + QString::number(from);
                api::Query query;
                query.append({u"cursor"_s, QString::number(from)});
                if (active)
                    query.append({u"status"_s, u"active"_s});
                pages.insert(key, page(query));
                if (pages[key].value(u"nextCursor"_s).isNull())
                    break;
            }
        }
    }
    QJsonObject answer(const api::Query &query) const
    {
        QString cursor = u"0"_s, prefix = u"p:"_s;
        for (const auto &[key, value] : query) {
            if (key == u"cursor"_s)
                cursor = value.toString();
            else if (key == u"status"_s)
                prefix = u"a:"_s;
        }
        return pages.value(prefix + cursor);
    }
    QJsonObject page(const api::Query &query) const
    {
        QString cursor, status;
        int limit = 100;
        for (const auto &[key, value] : query) {
            if (key == u"cursor"_s)
                cursor = value.toString();
            else if (key == u"status"_s)
                status = value.toString();
            else if (key == u"limit"_s)
                limit = value.toInt();
        }
        QJsonArray rows;
        const int from = cursor.toInt();
        int i = 0;
        QString next;
        for (const QJsonObject &o : server) {
            const QString s = o.value(u"status"_s).toString();
            if (status == u"active"_s && (s == u"completed"_s || s == u"cancelled"_s))
                continue;
            if (i++ < from)
                continue;
            if (rows.size() == limit) {
                next = QString::number(from + limit);
                break;
            }
            rows.append(o);
        }
        return QJsonObject{{u"rows"_s, rows},
                           {u"nextCursor"_s, next.isEmpty() ? QJsonValue() : QJsonValue(next)}};
    }
    // One more order at the head, and an older active one moves on.
    void nextRound(int round)
    {
        QJsonObject fresh = server.first();
        fresh[u"id"_s] = u"new-%1"_s.arg(round);
        fresh[u"status"_s] = u"pending"_s;
        server.prepend(fresh);
        server[200 + round % 150][u"status"_s] = u"preparing"_s;
        preparePages();
    }
    Timings timings;
    ManualClock clock;
    test::ScriptedGateway gateway;
    workspace::PharmacyWorkspace workspace{gateway, timings, clock};
    test::TestServices services{nullptr, timings, clock};
    QList<QJsonObject> server;
    QHash<QString, QJsonObject> pages;
    std::unique_ptr<desk::OrdersScreen> orders;
};

void printLiveFigures()
{
    static LiveDesk &live = *new LiveDesk;
    const int listed = live.orders->model()->rowCount();
    const int loaded = int(live.workspace.orders().size());
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        live.nextRound(i);
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(live.workspace.refresh({Resource::orders}));
        live.orders->list()->viewport()->grab();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    const double refresh = times[times.size() / 2];
    const double keystroke = medianMs(60, [&](int i) { live.orders->setQuery(queries[i % 4]); });
    live.orders->setQuery({});
    std::printf("live refresh, %d loaded orders (%d active listed), merged and the list repainted: "
                "%.2f ms GUI-thread time (goal < 16 ms; ratio to goal %.2f); search keystroke over "
                "them: %.2f ms (goal < 8 ms; ratio to goal %.2f)\n",
                loaded, listed, refresh, refresh / 16.0, keystroke, keystroke / 8.0);
}

void printFigures()
{
    Desk &d = desk();
    const auto rows = plainRows();
    const double keystroke = medianMs(60, [&](int i) { d.orders->setQuery(queries[i % 4]); });
    const double plain = medianMs(60, [&](int i) { plainSearch(rows, queries[i % 4]); });
    // The same keystroke with the list's next frame drawn (layout of the rows and painting).
    const double keystrokeFrame = medianMs(30, [&](int i) {
        d.orders->setQuery(queries[i % 4]);
        d.orders->list()->viewport()->grab();
    });
    std::printf("search keystroke over 5000 orders: %.2f ms (goal < 8 ms), with the list's next "
                "frame: %.2f ms; "
                "plain std::sort + substring: %.2f ms; ratio %.1fx\n",
                keystroke, keystrokeFrame, plain, keystroke / plain);

    const QJsonObject a = fortyLines(1), b = fortyLines(2);
    const double rebuild = medianMs(40, [&](int i) {
        d.detail->setOrder(i % 2 ? a : b);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    });
    // The next frame of the rebuilt detail, measured apart.
    const double frame = medianMs(20, [&](int i) {
        d.detail->setOrder(i % 2 ? a : b);
        d.detail->grab();
    });
    const int before = d.detail->rebuilds();
    for (int i = 0; i < 20; ++i)
        d.gateway.stream->push(u"heartbeat"_s);
    QCoreApplication::processEvents();
    std::printf("order detail rebuild, 40 lines (content and layout): %.2f ms (goal < 4 ms; ratio "
                "to goal %.2f); "
                "with its first frame drawn: %.2f ms; rebuilds after 20 heartbeats: %d\n",
                rebuild, rebuild / 4.0, frame, d.detail->rebuilds() - before);

    const double firstPaint = medianMs(7, [&](int) {
        desk::PrescriptionZoomViewer viewer(decodeImage(photoBytes()), {});
        viewer.resize(1100, 760);
        viewer.area()->grab();
    });
    Viewer v;
    const double zoom = medianMs(40, [&](int i) {
        v.viewer.setZoom(1.0 + (i % 14) * 0.5);
        v.viewer.area()->grab();
    });
    v.viewer.setZoom(3.0);
    const double pan = medianMs(40, [&](int i) {
        QTransform t = v.viewer.area()->transformation();
        t.setMatrix(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), -200.0 - (i % 40) * 10,
                    -150.0, 1);
        v.viewer.area()->setTransformation(t);
        v.viewer.area()->grab();
    });
    std::printf("12-megapixel prescription, bytes to first paint: %.1f ms (goal < 150 ms; ratio to "
                "goal %.2f)\n",
                firstPaint, firstPaint / 150.0);
    std::printf(
        "prescription zoom step: %.2f ms, pan step: %.2f ms (goal < 16 ms; ratio to goal %.2f)\n",
        zoom, pan, std::max(zoom, pan) / 16.0);
}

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
    printFigures();
    printLiveFigures();
    std::fflush(stdout);
    return 0;
}
