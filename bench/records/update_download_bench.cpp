// The update's download and SHA-256 check of a 200 MB package served by the local back end
// over HTTPS. Figures: the client's SHA-256 throughput over the package (OpenSSL's digest in
// the download's chunk size) against sha256sum on the same file in the same run (goal: at
// least 0.8x), the whole download-and-verify throughput, and the growth of resident memory
// during the download (goal: under 16 MB).
#include "common/deployment_settings.h"
#include "common/sha256.h"
#include "support/backend_process.h"
#include "support/event_loop.h"
#include "workspace/auto_updater.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace selvaro;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kPackageBytes = 200LL * 1024 * 1024;

// "VmRSS" or "VmHWM" of this process, in kB.
qint64 statusKb(const char *key)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Resets the peak resident size, so VmHWM afterwards is the peak of what follows.
void resetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

double mbPerSecond(qint64 bytes, double s)
{
    return double(bytes) / (1024.0 * 1024.0) / s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Selvaro-Pharmacy-9.9.9-Linux.tar.gz"_s);
    {
        QFile out(package);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        QByteArray chunk(4 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < kPackageBytes; written += chunk.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(chunk.data()),
                                                  chunk.size() / 4);
            out.write(chunk);
        }
    }

    test::BackendProcess::Options options;
    options.extraArgs = {u"--installer"_s, package, u"--release-version"_s, u"9.9.9"_s};
    test::BackendProcess backend(options);
    QString error;
    if (!backend.start(&error)) {
        std::fprintf(stderr, "bench_update_download: %s\n", qPrintable(error));
        return 1;
    }
    backend.applyEnvironment();
    const DeploymentSettings settings = DeploymentSettings::fromEnvironment();
    const QJsonObject manifest = [&] {
        // The admin path answers the release as published.
        return backend.admin("POST", u"release"_s, QJsonObject{}).value(u"release"_s).toObject();
    }();
    if (manifest.value(u"sha256"_s).toString().size() != 64) {
        std::fprintf(stderr, "bench_update_download: no release manifest\n");
        return 1;
    }

    // sha256sum on the file, then the client's hash over the same bytes in its chunk size.
    QElapsedTimer t;
    t.start();
    QProcess sum;
    sum.start(u"sha256sum"_s, {package});
    sum.waitForFinished(-1);
    const double sumSeconds = seconds(t);
    QFile in(package);
    in.open(QIODevice::ReadOnly);
    t.restart();
    Sha256 hash;
    while (!in.atEnd())
        hash.addData(in.read(256 * 1024));
    const double hashSeconds = seconds(t);
    const bool same = QString::fromLatin1(hash.result().toHex())
                      == QString::fromLatin1(sum.readAll().left(64));

    // The download and check as the update runs it.
    Timings timings;
    workspace::AutoUpdater updater(settings, timings);
    updater.setFolder(dir.filePath(u"SelvaroUpdate"_s));
    const qint64 rssBefore = statusKb("VmRSS:");
    resetPeak();
    t.restart();
    std::function<void(double)> progress = [](double) {};
    const workspace::DownloadResult result = QCoro::waitFor(updater.fetchInstaller(manifest, progress));
    const double downloadSeconds = seconds(t);
    const qint64 peak = statusKb("VmHWM:");
    if (!result.error.isEmpty()) {
        std::fprintf(stderr, "bench_update_download: %s\n", qPrintable(result.error));
        return 1;
    }

    const double sumRate = mbPerSecond(kPackageBytes, sumSeconds);
    const double hashRate = mbPerSecond(kPackageBytes, hashSeconds);
    const double ratio = hashRate / sumRate;
    const double growthMb = double(peak - rssBefore) / 1024.0;
    std::printf("package: %lld MB, digests agree: %s\n", kPackageBytes >> 20, same ? "yes" : "no");
    std::printf("figure: sha256sum %.0f MB/s\n", sumRate);
    std::printf("figure: client SHA-256 (OpenSSL digest) %.0f MB/s\n", hashRate);
    std::printf("figure: SHA-256 throughput ratio client/sha256sum %.2f (goal at least 0.80: %s)\n",
                ratio, ratio >= 0.8 ? "met" : "missed");
    std::printf("figure: download and verify over HTTPS %.0f MB/s (%.2f s)\n",
                mbPerSecond(kPackageBytes, downloadSeconds), downloadSeconds);
    std::printf("figure: resident memory growth during the download %.1f MB (goal under 16 MB: %s)\n",
                growthMb, growthMb < 16.0 ? "met" : "missed");
    return 0;
}
