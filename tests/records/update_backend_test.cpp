// The release check and the installer download against the local back end.
#include "records_fixture.h"

#include <selvaro/build_settings.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QDir>
#include <QFile>

using namespace selvaro;
using namespace selvaro::test;
using namespace Qt::Literals::StringLiterals;
using workspace::UpdateTexts;

namespace {

class UpdateBackend : public RecordsBackend
{
protected:
    // Publishes a release and answers its manifest as the client reads it.
    QJsonObject publish(const QJsonObject &release)
    {
        const QJsonObject reply = backend().admin("POST", u"release"_s, release);
        EXPECT_FALSE(reply.contains(u"error"_s)) << qPrintable(QJsonDocument(reply).toJson());
        return QCoro::waitFor(ws->gateway().get(u"app-release"_s, ws->pharmacyId()));
    }

    // Downloads with the controller's updater; answers the failure text, or empty.
    QString download(const QJsonObject &manifest, QString *path = nullptr)
    {
        // waitFor does not pass exceptions on: the failure is caught inside the coroutine.
        const auto run = [&]() -> QCoro::Task<QString> {
            try {
                std::function<void(double)> report = [this](double p) { progress.append(p); };
                const QString file = co_await updates->updater().downloadAndVerifyInstaller(manifest, report);
                if (path)
                    *path = file;
                co_return QString();
            } catch (const workspace::UpdateFailure &failure) {
                co_return failure.message();
            }
        };
        return QCoro::waitFor(run());
    }

    QStringList filesInUpdateFolder() const
    {
        return QDir(updateDir.path()).entryList(QDir::Files);
    }

    QList<double> progress;
};

} // namespace

TEST_F(UpdateBackend, ReconnectFindsANewerReleaseAndDismissingHidesItUntilTheNextCheck)
{
    signIn();
    publish(QJsonObject{{"version", selvaro::build::versionNumber},
                        {"build", selvaro::build::buildNumber}});
    QCoro::waitFor(ws->reconnect());
    ASSERT_TRUE(waitUntil([&] { return ws->phase() == ConnectionPhase::online; }));
    ASSERT_TRUE(waitUntil([&] { return !ws->update().checkingUpdate; }));
    EXPECT_FALSE(ws->update().availableUpdate.has_value()) << "the running build is not newer";

    publish(QJsonObject{{"version", "1.5.12"}, {"build", 1}, {"notes", u"إصلاحات"_s}});
    QCoro::waitFor(ws->reconnect());
    ASSERT_TRUE(waitUntil([&] { return ws->update().availableUpdate.has_value(); }));
    EXPECT_EQ(ws->update().availableUpdate->value("version"), "1.5.12");
    updates->dismissUpdate();
    EXPECT_TRUE(ws->update().updateDismissed);
    QCoro::waitFor(ws->reconnect());
    ASSERT_TRUE(waitUntil([&] { return !ws->update().updateDismissed; }));

    // A failing check is silent: no lock, no message, the offer stays.
    backend().admin("POST", u"faults/path"_s, QJsonObject{{"path", "app-release"}, {"status", 500}, {"code", "internal"}});
    QCoro::waitFor(ws->reconnect());
    ASSERT_TRUE(waitUntil([&] { return ws->phase() == ConnectionPhase::online && !ws->update().checkingUpdate; }));
    EXPECT_TRUE(ws->errorMessage().isEmpty());
    EXPECT_TRUE(ws->update().availableUpdate.has_value());
}

TEST_F(UpdateBackend, DownloadsTheVerifiedPackageAndRefusesEveryBadOne)
{
    signIn();
    const QJsonObject good = publish(QJsonObject{{"version", "1.5.12"}});
    QString path;
    ASSERT_EQ(download(good, &path), QString());
    EXPECT_EQ(QFileInfo(path).fileName(), workspace::installerFileName(good));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()),
              good.value("sha256").toString());
    file.close(); // Windows removes no file that is still open
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.cbegin(), progress.cend()));
    QFile::remove(path);

    const QString sha = good.value("sha256").toString();
    const QString url = good.value("downloadUrl").toString();
    QJsonObject upper = good;
    upper["sha256"] = sha.toUpper();
    EXPECT_EQ(download(upper), QString()) << "an upper-case fingerprint is the same fingerprint";
    QDir(updateDir.path()).removeRecursively();

    const QString bucket = settings().storageBucket;
    QString otherBucket = url;
    otherBucket.replace(u"/b/"_s + bucket + u"/"_s, u"/b/other-project.appspot.com/"_s);
    QString plain = url;
    plain.replace(u"https://"_s, u"http://"_s);
    QString missing = url;
    missing.replace(u"/o/"_s, u"/o/nothing-"_s);
    const struct {
        const char *name;
        QJsonObject manifest;
        QString failure;
    } bad[] = {
        {"63 digits", QJsonObject{{"downloadUrl", url}, {"sha256", sha.left(63)}}, UpdateTexts::fingerprintMismatch},
        {"wrong digest", QJsonObject{{"downloadUrl", url}, {"sha256", QString(64, u'a')}}, UpdateTexts::fingerprintMismatch},
        {"no fingerprint", QJsonObject{{"downloadUrl", url}}, UpdateTexts::missingFingerprint},
        {"plain http", QJsonObject{{"downloadUrl", plain}, {"sha256", sha}}, UpdateTexts::untrustedAddress},
        {"another bucket", QJsonObject{{"downloadUrl", otherBucket}, {"sha256", sha}}, UpdateTexts::untrustedAddress},
        {"404", QJsonObject{{"downloadUrl", missing}, {"sha256", sha}}, UpdateTexts::downloadFailed(404)},
    };
    for (const auto &c : bad) {
        EXPECT_EQ(download(c.manifest), c.failure) << c.name;
        EXPECT_TRUE(filesInUpdateFolder().isEmpty()) << c.name << ": " << qPrintable(filesInUpdateFolder().join(u" "_s));
    }

    // The first candidate fails (plain HTTP, then 404); the web address still delivers.
    for (const QString &first : {plain, missing}) {
        QJsonObject fallback{{"version", "1.5.12"}, {"downloadUrl", first}, {"webUrl", url}, {"sha256", sha}};
        EXPECT_EQ(download(fallback), QString()) << qPrintable(first);
    }
}

TEST_F(UpdateBackend, AFailedInstallationIsReportedAndNeverStartsTheHelper)
{
    signIn();
    const QJsonObject good = publish(QJsonObject{{"version", "1.5.12"}});
    // An installation whose download fails reports the failure and can be tried again.
    QJsonObject broken = good;
    broken["sha256"] = QString(64, u'0');
    workspace::UpdateState offer;
    offer.availableUpdate = broken;
    ws->setUpdate(offer);
    bool quit = false;
    updates->setQuit([&] { quit = true; });
    EXPECT_FALSE(QCoro::waitFor(updates->installAvailableUpdate()));
    EXPECT_FALSE(quit);
    EXPECT_FALSE(ws->update().installingUpdate);
    EXPECT_EQ(ws->update().updateError, UpdateTexts::fingerprintMismatch);
    EXPECT_TRUE(filesInUpdateFolder().isEmpty()) << "a package with a wrong fingerprint never reaches the helper";
}

TEST_F(UpdateBackend, ALockDuringTheDownloadEndsItAndFreesTheBanner)
{
    signIn();
    const QJsonObject good = publish(QJsonObject{{"version", "1.5.12"}});
    // The installer's answer takes 20 s to begin: the download is under way when the desk locks.
    backend().admin("POST", u"faults/path"_s, QJsonObject{{"path", "v0/*"}, {"delayMs", 20000}, {"times", 1}});
    workspace::UpdateState offer;
    offer.availableUpdate = good;
    ws->setUpdate(offer);
    bool quit = false;
    updates->setQuit([&] { quit = true; });
    QCoro::Task<bool> install = updates->installAvailableUpdate();
    ASSERT_TRUE(ws->update().installingUpdate);
    ws->lock();
    ASSERT_TRUE(waitUntil([&] { return !ws->update().installingUpdate; }, std::chrono::seconds(5)));
    EXPECT_EQ(ws->update().updateError, UpdateTexts::downloadCancelled);
    EXPECT_FALSE(QCoro::waitFor(std::move(install)));
    EXPECT_FALSE(quit);
    EXPECT_TRUE(filesInUpdateFolder().isEmpty()) << qPrintable(filesInUpdateFolder().join(u" "_s));
}
