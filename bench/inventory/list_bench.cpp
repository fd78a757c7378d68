// Drawing the stock list with 10,000 loaded items: one scroll frame with every thumbnail
// already decoded, and one right after the image cache was emptied (the thumbnails are then
// requested and the frame is drawn with placeholders, never waiting for a decode).
#include "common/clock.h"
#include "common/deployment_settings.h"
#include "dialogs/medicine_thumbnail.h"
#include "inventory/inventory_screen.h"
#include "ui/theme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>

#include <cstdio>
#include <memory>

using namespace selvaro;
using namespace selvaro::inventory;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kItems = 10'000;

QList<QJsonObject> stock()
{
    static const char16_t *forms[] = {u"tablets", u"syrup", u"cream", u"capsules",
                                      u"drops",   u"vial",  u""};
    QList<QJsonObject> rows;
    for (int i = 0; i < kItems; ++i) {
        QJsonObject row{{u"id"_s, u"inv-%1"_s.arg(i)},
                        {u"medicineName"_s, u"صنف تجريبي رقم %1"_s.arg(i)},
                        {u"dosageForm"_s, QString::fromUtf16(forms[i % 7])},
                        {u"strength"_s, u"500mg"_s},
                        {u"barcode"_s, QString::number(6220000000 + i)},
                        {u"stock"_s, i % 40},
                        {u"price"_s, 3.5 + i % 17}};
        if (i % 9 == 0)
            row[u"imageSource"_s] = u"shared"_s;
        rows.append(row);
    }
    return rows;
}

struct List {
    List()
    {
        DeploymentSettings settings = DeploymentSettings::builtIn();
        MedicineImageCache::shared().configure(settings);
        model.setItems(stock());
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setLayoutDirection(Qt::RightToLeft);
        view.resize(1000, 720);
        view.show();
        frame();
        warm();
    }

    // Every illustration decoded.
    void warm()
    {
        QElapsedTimer timer;
        timer.start();
        while (MedicineImageCache::shared().loadsInFlight() > 0 && timer.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        frame();
    }

    void frame() { benchmark::DoNotOptimize(view.viewport()->grab()); }

    void scroll()
    {
        QScrollBar *bar = view.verticalScrollBar();
        offset = (offset + 97) % std::max(1, bar->maximum());
        bar->setValue(offset);
    }

    InventoryListModel model;
    InventoryRowDelegate delegate{MedicineImageCache::shared(), SystemClock::instance()};
    QListView view;
    int offset = 0;
};

// Made on first use and deleted before the application object goes.
std::unique_ptr<List> g_list;

List &list()
{
    if (!g_list)
        g_list = std::make_unique<List>();
    return *g_list;
}

void BM_StockScrollFrameCached(benchmark::State &state)
{
    List &l = list();
    for (auto _ : state) {
        l.scroll();
        l.frame();
    }
    state.counters["items"] = kItems;
}
BENCHMARK(BM_StockScrollFrameCached)->Unit(benchmark::kMillisecond);

void BM_StockScrollFrameAfterCacheCleared(benchmark::State &state)
{
    List &l = list();
    for (auto _ : state) {
        state.PauseTiming();
        MedicineImageCache::shared().clear();
        state.ResumeTiming();
        l.scroll();
        l.frame();
    }
    l.warm();
}
BENCHMARK(BM_StockScrollFrameAfterCacheCleared)->Unit(benchmark::kMillisecond);

double medianFrameMs(bool clearFirst)
{
    List &l = list();
    std::vector<qint64> nanos;
    for (int i = 0; i < 60; ++i) {
        if (clearFirst)
            MedicineImageCache::shared().clear();
        QElapsedTimer timer;
        timer.start();
        l.scroll();
        l.frame();
        nanos.push_back(timer.nsecsElapsed());
        if (clearFirst)
            l.warm();
    }
    std::sort(nanos.begin(), nanos.end());
    return nanos[nanos.size() / 2] / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyTheme(app, false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double cached = medianFrameMs(false);
    const double cold = medianFrameMs(true);
    std::printf(
        "stock list, %d items: scroll frame with cached thumbnails %.2f ms (goal: under 16 ms)\n",
        kItems, cached);
    std::printf("stock list, %d items: scroll frame right after the cache was emptied %.2f ms (no "
                "decode on the frame)\n",
                kItems, cold);
    std::printf("image cache after warming: %.1f MiB of %.1f MiB\n",
                MedicineImageCache::shared().bytes() / 1048576.0,
                MedicineImageCache::shared().capacity() / 1048576.0);
    std::fflush(stdout);
    g_list.reset();
    return 0;
}
