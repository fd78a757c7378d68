// Download failures the local back end cannot produce on cue: a server error, a body cut half
// way, a body that stops coming and a server that never answers. None leaves a file where the
// helper looks.
#include "api/https_peer.h"
#include "support/event_loop.h"
#include "workspace/auto_updater.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace selvaro;
using namespace selvaro::workspace;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const std::string kBody(300 * 1024, 'p');

QString bodySha()
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(kBody), QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST(UpdatePeer, ServerErrorsCutBodiesAndSilenceFailWithoutAFile)
{
    test::HttpsPeer peer;
    peer.on("GET", "/full", [](const httplib::Request &, httplib::Response &res, int) {
        res.set_content(kBody, "application/gzip");
    });
    peer.on("GET", "/broken", [](const httplib::Request &, httplib::Response &res, int) {
        res.status = 500;
        res.set_content("oops", "text/plain");
    });
    peer.on("GET", "/cut", [](const httplib::Request &, httplib::Response &res, int) {
        res.set_content_provider(kBody.size(), "application/gzip",
                                 [](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset > 0)
                                         return false;  // the connection drops half way
                                     return sink.write(kBody.data(), kBody.size() / 2);
                                 });
    });
    // The head and half the body arrive, then nothing more: a body that makes no progress.
    peer.on("GET", "/stalled", [&peer](const httplib::Request &, httplib::Response &res, int) {
        res.set_content_provider(kBody.size(), "application/gzip",
                                 [&peer](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset == 0)
                                         return sink.write(kBody.data(), kBody.size() / 2);
                                     peer.stall();
                                     return false;
                                 });
    });
    peer.on("GET", "/silent", [&peer](const httplib::Request &, httplib::Response &res, int) {
        peer.stall();
        res.set_content(kBody, "application/gzip");
    });

    DeploymentSettings settings = DeploymentSettings::builtIn();
    settings.caFile = peer.caFile();
    settings.trustedUpdateHosts = {u"127.0.0.1"_s};
    Timings timings;
    timings.updateHeadTimeout = 300ms;
    timings.updateStallTimeout = 300ms;
    AutoUpdater updater(settings, timings);
    QTemporaryDir folder;
    updater.setFolder(folder.path());

    const struct {
        const char *path;
        QString failure;
    } cases[] = {
        {"/broken", UpdateTexts::downloadFailed(500)},
        {"/cut", UpdateTexts::downloadInterrupted},
        {"/stalled", UpdateTexts::downloadStalled},
        {"/silent", UpdateTexts::downloadFailed(0)},
        {"/full", QString()},
    };
    for (const auto &c : cases) {
        QJsonObject manifest;
        manifest.insert(u"version"_s, u"2.0.0"_s);
        manifest.insert(u"downloadUrl"_s, QString(peer.url() + QString::fromLatin1(c.path)));
        manifest.insert(u"sha256"_s, bodySha());
        std::function<void(double)> progress = [](double) {};
        const DownloadResult result = QCoro::waitFor(updater.fetchInstaller(manifest, progress));
        EXPECT_EQ(result.error, c.failure) << c.path;
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        if (c.failure.isEmpty())
            EXPECT_EQ(files, QStringList{installerFileName(manifest)});
        else
            EXPECT_TRUE(files.isEmpty()) << c.path << ": " << qPrintable(files.join(u' '));
    }
    peer.release();
}
