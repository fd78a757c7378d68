// The product photo compressor against `vips thumbnail` on the same detailed 4000 x 3000 JPEG
// (written by tools/selvaro_make_detailed_photo), side by side in one run, with the same
// longest side and quality as the attempt the compressor ends with; and the compressor's peak
// memory next to the size of the photo's decoded frame.
#include "dialogs/product_image_compression.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace selvaro::inventory;

namespace {

QByteArray g_photo;
QString g_photoPath;

QByteArray loadPhoto()
{
    QFile file(QString::fromLatin1(SELVARO_DETAILED_PHOTO));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QSize jpegSize(const QByteArray &jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

// (longest side, quality) of the attempt that produced the JPEG.
std::pair<int, int> attemptOf(const QByteArray &jpeg)
{
    const QSize size = jpegSize(jpeg);
    const int edge = std::max(size.width(), size.height());
    if (edge >= 800)
        return {800, 78};
    if (edge >= 640)
        return {640, 65};
    return {480, 60};
}

bool runVips(const QString &out, int edge, int quality)
{
    QProcess vips;
    vips.start(QStringLiteral("vips"),
               {QStringLiteral("thumbnail"), g_photoPath,
                out + QStringLiteral("[Q=%1,strip]").arg(quality), QString::number(edge)});
    return vips.waitForFinished(60'000) && vips.exitStatus() == QProcess::NormalExit &&
           vips.exitCode() == 0;
}

double medianMs(std::vector<qint64> nanos)
{
    std::sort(nanos.begin(), nanos.end());
    return nanos[nanos.size() / 2] / 1e6;
}

void BM_CompressDetailedPhoto(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(compressProductImage(g_photo));
}
BENCHMARK(BM_CompressDetailedPhoto)->Unit(benchmark::kMillisecond);

// In a fresh process of this program (--peak-memory), so the figure is this photo's alone:
// the highest resident size during one compression, above the resident size just before it.
long peakMemoryKiB()
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak-memory")});
    if (!child.waitForFinished(120'000) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toLong();
}

int measurePeakMemory()
{
    // Decoders loaded and warmed on a small photo first: the figure is the photo's work.
    QImage small(64, 64, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QByteArray warm;
    QBuffer buffer(&warm);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "jpeg");
    (void)compressProductImage(warm);
    // The resident size now (not the highest so far), against the highest during the work.
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    const long beforeKiB = resident * (sysconf(_SC_PAGESIZE) / 1024);
    (void)compressProductImage(g_photo);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::printf("%ld\n", after.ru_maxrss - beforeKiB);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    g_photoPath = QString::fromLatin1(SELVARO_DETAILED_PHOTO);
    g_photo = loadPhoto();
    if (g_photo.isEmpty()) {
        std::fprintf(stderr, "no fixture at %s\n", SELVARO_DETAILED_PHOTO);
        return 1;
    }
    if (argc > 1 && qstrcmp(argv[1], "--peak-memory") == 0)
        return measurePeakMemory();
    // Warm the decoders.
    const QByteArray result = compressProductImage(g_photo);
    const auto [edge, quality] = attemptOf(result);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("thumb.jpg"));
    if (!runVips(out, edge, quality)) {
        std::printf("vips thumbnail did not run (install libvips-tools: scripts/setup)\n");
        return 1;
    }
    constexpr int kRounds = 15;
    std::vector<qint64> ours, theirs;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(compressProductImage(g_photo));
        ours.push_back(timer.nsecsElapsed());
        timer.restart();
        runVips(out, edge, quality);
        theirs.push_back(timer.nsecsElapsed());
    }
    const double a = medianMs(ours), b = medianMs(theirs);
    const QImage frame(jpegSize(g_photo), QImage::Format_RGB32);
    const double frameMiB = double(frame.sizeInBytes()) / (1024.0 * 1024.0);
    const long peak = peakMemoryKiB();
    std::printf("fixture: %lld bytes, %dx%d; result %lld bytes at longest side %d, quality %d\n",
                (long long)g_photo.size(), frame.width(), frame.height(), (long long)result.size(),
                edge, quality);
    std::printf("compressProductImage median: %.1f ms; vips thumbnail (same edge and quality) "
                "median: %.1f ms\n",
                a, b);
    std::printf("compressProductImage / vips thumbnail time ratio: %.2fx (goal: at most 1.0x)\n",
                a / b);
    std::printf("peak memory of one compression: %.1f MiB; decoded 4000x3000 frame: %.1f MiB; "
                "ratio %.2fx (goal: under 2x)\n",
                peak / 1024.0, frameMiB, (peak / 1024.0) / frameMiB);
    return 0;
}
