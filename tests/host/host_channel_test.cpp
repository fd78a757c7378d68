// The host's method table through the real window handler: dispatch and ordering, the alert
// (flash and tones) and the photo picker's replies.
#include "host_test_support.h"
#include "host_texts.h"
#include "host_window.h"
#include "support/wine.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

using namespace selvaro::host;
using namespace selvaro::host::test;
using selvaro::channel::Reply;
using namespace Qt::StringLiterals;

namespace {

// A credential store that answers only when told to, so a test can hold a call open. The
// real Secret Service cannot be made to wait on demand.
class HeldStore final : public CredentialStore
{
public:
    void read(Done done) override { held.push_back(std::move(done)); }
    void write(const QByteArray &, Done done) override { held.push_back(std::move(done)); }
    void remove(Done done) override { held.push_back(std::move(done)); }
    void answerOne()
    {
        Done done = std::move(held.front());
        held.erase(held.begin());
        done({Status::NotFound, {}});
    }
    std::vector<Done> held;
};

TEST(HostChannel, OffersTheFiveMethodsInOrder)
{
    HostWindow window;
    EXPECT_EQ(window.dispatcher().methodNames(),
              (QStringList{u"alert"_s, u"pickProductImage"_s, u"read"_s, u"write"_s, u"clear"_s}));
}

TEST(HostChannel, EveryCallIsAnsweredOnceAndInArrivalOrder)
{
    auto store = std::make_unique<HeldStore>();
    HeldStore *held = store.get();
    QStringList order;
    HostWindowOptions options;
    options.vault = std::move(store);
    options.countAudioOutputs = [] { return 0u; };
    options.flash = [&](QWidget *) { order.append(u"flash"_s); };
    options.pickFile = [&](QWidget *) {
        order.append(u"picker"_s);
        return PickedFile{};
    };
    HostWindow heldWindow(std::move(options));

    const auto read = callHost(heldWindow.messenger(), u"read"_s);
    const auto alert = callHost(heldWindow.messenger(), u"alert"_s, QVariantMap{{u"sound"_s, false}});
    const auto pick = callHost(heldWindow.messenger(), u"pickProductImage"_s);
    const auto unknown = callHost(heldWindow.messenger(), u"Read"_s);
    const auto other = callHost(heldWindow.messenger(), u"openSettings"_s);
    selvaro::test::spin(std::chrono::milliseconds(100));

    // The read is still with the store: the calls behind it wait, except those the dispatcher
    // answers by itself.
    EXPECT_EQ(read->answers, 0);
    EXPECT_EQ(alert->answers, 0);
    EXPECT_EQ(pick->answers, 0);
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(unknown->answers, 1);
    EXPECT_EQ(unknown->reply.kind, Reply::Kind::NotImplemented);
    EXPECT_EQ(other->reply.kind, Reply::Kind::NotImplemented);

    ASSERT_EQ(held->held.size(), 1u);
    held->answerOne();
    ASSERT_TRUE(selvaro::test::waitUntil([&] { return pick->answers > 0; }));
    selvaro::test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(order, (QStringList{u"flash"_s, u"picker"_s}));
    for (const auto &record : {read, alert, pick, unknown, other})
        EXPECT_EQ(record->answers, 1);
    EXPECT_TRUE(read->reply.isSuccess());
    EXPECT_FALSE(read->reply.value.isValid());
}

TEST(HostChannel, CallStillWaitingWhenTheWindowGoesIsAnsweredWithAnError)
{
    auto store = std::make_unique<HeldStore>();
    HostWindowOptions options;
    options.vault = std::move(store);
    auto window = std::make_unique<HostWindow>(std::move(options));
    selvaro::channel::MethodChannel channel(window->messenger(),
                                            QLatin1String(selvaro::channel::kSessionVaultChannel));
    int answers = 0;
    Reply last;
    channel.invokeMethod(u"read"_s, {}, [&](Reply reply) {
        ++answers;
        last = std::move(reply);
    });
    channel.invokeMethod(u"clear"_s, {}, [&](Reply reply) {
        ++answers;
        last = std::move(reply);
    });
    selvaro::test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(answers, 0);
    window.reset();
    // The read was with the store and the clear waited behind it: both are answered, once
    // each, with the channel's error, so whoever waits for them (the session vault's queue)
    // carries on.
    ASSERT_TRUE(selvaro::test::waitUntil([&] { return answers == 2; }));
    selvaro::test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(last.kind, Reply::Kind::Error);
    EXPECT_EQ(last.code, u"channel"_s);
}

// --- alert -------------------------------------------------------------------------------

bool soundOutputPresent()
{
    return TonePlayer::platformOutputCount() > 0;
}

class Alert : public ::testing::Test
{
protected:
    std::unique_ptr<HostWindow> makeWindow(TonePlayer::DeviceCounter counter = {})
    {
        HostWindowOptions options;
        options.countAudioOutputs = std::move(counter);
        options.flash = [this](QWidget *window) { flashed.append(window); };
        return std::make_unique<HostWindow>(std::move(options));
    }

    void requireSoundOutput()
    {
        if (soundOutputPresent())
            return;
        SELVARO_SKIP_UNDER_WINE("Wine offers no wave output device here (waveOutGetNumDevs is 0)");
        if (testServicesExpected())
            FAIL() << "scripts/test started no sound server with an output";
        GTEST_SKIP() << "no sound server with an output is reachable; scripts/test starts one";
    }

    QList<QWidget *> flashed;
};

void expectAudioError(const std::optional<Reply> &reply, const char *code)
{
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Reply::Kind::Error);
    EXPECT_EQ(reply->code, QLatin1String(code));
    EXPECT_EQ(reply->message, texts::audioUnavailable());
}

TEST_F(Alert, SoundOffFlashesOnlyEvenWithoutOutputs)
{
    const auto window = makeWindow([] { return 0u; });
    const auto reply = callHostAndWait(window->messenger(), u"alert"_s, QVariantMap{{u"sound"_s, false}});
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->isSuccess());
    EXPECT_FALSE(reply->value.isValid());
    EXPECT_EQ(flashed, QList<QWidget *>{window.get()});
    EXPECT_FALSE(window->tones().isPlaying(Tone::Alert));
    EXPECT_FALSE(window->tones().isPlaying(Tone::Message));
}

TEST_F(Alert, NoOutputDeviceAnswersAudioDeviceAfterTheFlash)
{
    const auto window = makeWindow([] { return 0u; });
    const QVariant arguments[] = {QVariant(), QVariantMap{{u"tone"_s, u"message"_s}}};
    for (const QVariant &argument : arguments)
        expectAudioError(callHostAndWait(window->messenger(), u"alert"_s, argument), "audio-device");
    EXPECT_EQ(flashed.size(), 2);
}

#if !defined(Q_OS_WIN)
// The tone module is the Linux host's; on Windows the system plays the tones itself.
TEST_F(Alert, WithoutTheToneModuleEveryToneAnswersAudioModuleAfterTheFlash)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    HostWindowOptions options;
    options.countAudioOutputs = [] { return 1u; };
    options.flash = [this](QWidget *window) { flashed.append(window); };
    options.toneModule = empty.filePath(QLatin1String(kToneModuleRelativePath));
    HostWindow window(std::move(options));
    window.tones().preload(); // what the first frame sets off finds no module either

    const QVariant arguments[] = {QVariant(), QVariantMap{{u"tone"_s, u"message"_s}}};
    for (const QVariant &argument : arguments)
        expectAudioError(callHostAndWait(window.messenger(), u"alert"_s, argument), "audio-module");
    EXPECT_EQ(flashed.size(), 2);
    EXPECT_FALSE(window.tones().isPlaying(Tone::Alert));

    const AudioProbeResult alert = window.tones().PlayAlertResource(true, int(Tone::Alert));
    EXPECT_TRUE(alert.resourcePresent);
    EXPECT_EQ(alert.deviceCount, 1u);
    EXPECT_FALSE(alert.playbackAccepted);
    EXPECT_EQ(alert.errorCode, u"audio-module"_s);
    EXPECT_EQ(window.tones().PlayAlertResource(false, 2).errorCode, u"audio-resource"_s);
}
#endif

struct ToneCase {
    const char *name;
    QVariant argument;
    std::optional<Tone> plays; // none: no tone at all
};

class AlertTone : public Alert, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(AlertTone, PicksTheToneFromTheArgument)
{
    const ToneCase &c = GetParam();
    if (c.plays) {
        requireSoundOutput();
        if (IsSkipped() || HasFatalFailure())
            return;
    }
    const auto window = makeWindow();
    const auto reply = callHostAndWait(window->messenger(), u"alert"_s, c.argument);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->isSuccess()) << qPrintable(reply->code);
    EXPECT_EQ(flashed.size(), 1);
    EXPECT_EQ(window->tones().isPlaying(Tone::Alert), c.plays == Tone::Alert);
    EXPECT_EQ(window->tones().isPlaying(Tone::Message), c.plays == Tone::Message);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, AlertTone,
    ::testing::Values(
        ToneCase{"SoundOff", QVariantMap{{u"sound"_s, false}}, std::nullopt},
        ToneCase{"SoundOffWithMessageTone", QVariantMap{{u"sound"_s, false}, {u"tone"_s, u"message"_s}}, std::nullopt},
        ToneCase{"MessageTone", QVariantMap{{u"tone"_s, u"message"_s}}, Tone::Message},
        ToneCase{"MessageToneSoundOn", QVariantMap{{u"sound"_s, true}, {u"tone"_s, u"message"_s}}, Tone::Message},
        ToneCase{"BrandTone", QVariantMap{{u"tone"_s, u"brand"_s}}, Tone::Alert},
        ToneCase{"OtherCaseIsNotMessage", QVariantMap{{u"tone"_s, u"Message"_s}}, Tone::Alert},
        ToneCase{"ToneNotText", QVariantMap{{u"tone"_s, 103}}, Tone::Alert},
        ToneCase{"SoundAsText", QVariantMap{{u"sound"_s, u"false"_s}}, Tone::Alert},
        ToneCase{"SoundAsNumber", QVariantMap{{u"sound"_s, 0}}, Tone::Alert},
        ToneCase{"EmptyMap", QVariantMap{}, Tone::Alert},
        ToneCase{"NoArgument", QVariant(), Tone::Alert},
        ToneCase{"NotAMap", QVariant(u"message"_s), Tone::Alert},
        ToneCase{"List", QVariantList{false, u"message"_s}, Tone::Alert}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Alert, NewToneCutsOffThePreviousOne)
{
    requireSoundOutput();
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto window = makeWindow();
    ASSERT_TRUE(callHostAndWait(window->messenger(), u"alert"_s)->isSuccess());
    ASSERT_TRUE(window->tones().isPlaying(Tone::Alert));
    ASSERT_TRUE(callHostAndWait(window->messenger(), u"alert"_s,
                                QVariantMap{{u"tone"_s, u"message"_s}})->isSuccess());
    EXPECT_FALSE(window->tones().isPlaying(Tone::Alert));
    EXPECT_TRUE(window->tones().isPlaying(Tone::Message));
}

TEST_F(Alert, ClosingTheWindowStopsTheTone)
{
    requireSoundOutput();
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto window = makeWindow();
    window->show();
    ASSERT_TRUE(callHostAndWait(window->messenger(), u"alert"_s)->isSuccess());
    ASSERT_TRUE(window->tones().isPlaying(Tone::Alert));
    window->close();
    EXPECT_FALSE(window->tones().isPlaying(Tone::Alert));
}

TEST_F(Alert, ToneThatPlaysToItsEndIsReportedInFull)
{
    requireSoundOutput();
    if (IsSkipped() || HasFatalFailure())
        return;
    TonePlayer player;
    const AudioProbeResult result = player.PlayAlertResource(true, int(Tone::Message));
    EXPECT_TRUE(result.resourcePresent);
    EXPECT_GE(result.deviceCount, 1u);
    EXPECT_TRUE(result.playbackAccepted);
    EXPECT_EQ(result.errorCode, QString());
    EXPECT_FALSE(player.isPlaying(Tone::Message));
}

// Serves the tones over HTTP and holds every answer until told, so a tone can be kept in
// loading for as long as a test wants: the resources load too fast to catch that state.
class HeldToneServer
{
public:
    HeldToneServer()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                waiting.append(socket);
        });
    }
    QUrl url(Tone tone) const
    {
        return QUrl(u"http://127.0.0.1:%1/%2.wav"_s.arg(server.serverPort()).arg(102 + int(tone)));
    }
    int requests() const { return int(waiting.size()); }
    void serveAll()
    {
        for (QTcpSocket *socket : std::as_const(waiting)) {
            const QByteArray request = socket->readAll();
            QFile file(request.contains("/103.wav") ? toneResourcePath(Tone::Message)
                                                     : toneResourcePath(Tone::Alert));
            file.open(QIODevice::ReadOnly);
            const QByteArray wave = file.readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: "
                          + QByteArray::number(wave.size()) + "\r\nConnection: close\r\n\r\n"
                          + wave);
            socket->disconnectFromHost();
        }
        waiting.clear();
    }

    QTcpServer server;
    QList<QTcpSocket *> waiting;
};

TEST_F(Alert, ToneStillLoadingIsAnsweredFromItsStatusChangeWithoutANestedLoop)
{
    requireSoundOutput();
    if (IsSkipped() || HasFatalFailure())
        return;
    HeldToneServer tones;
    HostWindowOptions options;
    options.flash = [](QWidget *) {};
    options.toneSource = [&](Tone tone) { return tones.url(tone); };
    HostWindow window(std::move(options));
    // The window asks for both tones once its first frame is on screen, not before.
    selvaro::test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(tones.requests(), 0);
    window.setRootView(new QWidget);
    window.showWhenReady();
    ASSERT_TRUE(selvaro::test::waitUntil([&] { return tones.requests() == 2; }));

    // Other events keep running while the call waits, and never from inside it: a nested
    // event loop would show as a deeper loop level.
    QThread *thread = QThread::currentThread();
    int deepest = 0;
    int ticks = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        ++ticks;
        deepest = std::max(deepest, thread->loopLevel());
    });
    probe.start(5);

    const auto alert = callHost(window.messenger(), u"alert"_s);
    const auto cleared = callHost(window.messenger(), u"alert"_s, QVariantMap{{u"sound"_s, false}});
    // Every event should run at the level of this loop.
    const int outside = thread->loopLevel() + 1;
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(alert->answers, 0) << "answered before the tone was loaded";
    EXPECT_EQ(cleared->answers, 0) << "the call behind it waits its turn";
    EXPECT_GT(ticks, 5);
    EXPECT_EQ(deepest, outside);

    tones.serveAll();
    ASSERT_TRUE(selvaro::test::waitUntil([&] { return cleared->answers == 1; }));
    EXPECT_EQ(alert->answers, 1);
    EXPECT_TRUE(alert->reply.isSuccess()) << qPrintable(alert->reply.code);
    EXPECT_TRUE(window.tones().isPlaying(Tone::Alert));
    EXPECT_TRUE(cleared->reply.isSuccess());
    EXPECT_LE(deepest, outside + 1); // waitUntil's own loop
}

TEST_F(Alert, AlertBeforeTheFirstFrameLoadsItsToneAndIsAnsweredOnceItIsReady)
{
    requireSoundOutput();
    if (IsSkipped() || HasFatalFailure())
        return;
    HeldToneServer tones;
    HostWindowOptions options;
    options.flash = [](QWidget *) {};
    options.toneSource = [&](Tone tone) { return tones.url(tone); };
    HostWindow window(std::move(options));

    const auto alert = callHost(window.messenger(), u"alert"_s);
    ASSERT_TRUE(selvaro::test::waitUntil([&] { return tones.requests() == 1; }));
    selvaro::test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(alert->answers, 0) << "answered before the tone was loaded";

    tones.serveAll();
    ASSERT_TRUE(selvaro::test::waitUntil([&] { return alert->answers == 1; }));
    EXPECT_TRUE(alert->reply.isSuccess()) << qPrintable(alert->reply.code);
    EXPECT_TRUE(window.tones().isPlaying(Tone::Alert));
}

TEST(TonePlayerResources, UnknownToneIndexHasNoResource)
{
    TonePlayer player([] { return 2u; });
    const AudioProbeResult result = player.PlayAlertResource(false, 2);
    EXPECT_FALSE(result.resourcePresent);
    EXPECT_EQ(result.deviceCount, 2u);
    EXPECT_FALSE(result.playbackAccepted);
    EXPECT_EQ(result.errorCode, u"audio-resource"_s);
}

TEST(TonePlayerResources, BothTonesAreCompiledIn)
{
    for (Tone tone : {Tone::Alert, Tone::Message}) {
        QFile file(toneResourcePath(tone));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
        const QByteArray wave = file.readAll();
        EXPECT_TRUE(wave.startsWith("RIFF"));
        EXPECT_EQ(wave.mid(8, 4), QByteArray("WAVE"));
    }
}

#if !defined(Q_OS_WIN)
// The sound system turning a tone down, which a working output never does on demand: a child
// process counts one output but reaches no sound server.
TEST(TonePlayerRefused, PlaybackTheSoundSystemCannotTakeIsReported)
{
    if (qEnvironmentVariableIsSet("SELVARO_REFUSED_CHILD")) {
        TonePlayer player([] { return 1u; });
        const AudioProbeResult result = player.PlayAlertResource(false, int(Tone::Alert));
        EXPECT_TRUE(result.resourcePresent);
        EXPECT_EQ(result.deviceCount, 1u);
        EXPECT_FALSE(result.playbackAccepted);
        EXPECT_EQ(result.errorCode, u"audio-playback"_s);
        return;
    }
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"SELVARO_REFUSED_CHILD"_s, u"1"_s);
    environment.insert(u"PULSE_SERVER"_s, u"unix:"_s + runtime.filePath(u"no-server"_s));
    environment.insert(u"PULSE_RUNTIME_PATH"_s, runtime.path());
    const ProcessResult child = runProgram(
        QCoreApplication::applicationFilePath(),
        {u"--gtest_filter=TonePlayerRefused.PlaybackTheSoundSystemCannotTakeIsReported"_s}, {},
        environment);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput.constData() << child.standardError.constData();
}

bool soundSystemMapped()
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia.so");
}

// The sound system's libraries come with the tone module, when the tones are first needed;
// in a child process, since other tests here have loaded them already.
TEST(ToneModule, TheSoundSystemIsLoadedOnlyOnceTheTonesAreNeeded)
{
    if (qEnvironmentVariableIsSet("SELVARO_TONE_MODULE_CHILD")) {
        HostWindowOptions options;
        options.flash = [](QWidget *) {};
        HostWindow window(std::move(options));
        EXPECT_FALSE(soundSystemMapped());
        window.tones().preload();
        EXPECT_TRUE(soundSystemMapped());
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"SELVARO_TONE_MODULE_CHILD"_s, u"1"_s);
    const ProcessResult child = runProgram(
        QCoreApplication::applicationFilePath(),
        {u"--gtest_filter=ToneModule.TheSoundSystemIsLoadedOnlyOnceTheTonesAreNeeded"_s}, {},
        environment);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput.constData() << child.standardError.constData();
}
#endif

// --- photo picker --------------------------------------------------------------------------

struct PickerCase {
    const char *name;
    qint64 size;          // bytes written to the chosen file; -1: no file is written
    const char *fileName; // under the temporary folder; "" for a directory chosen
    PickedFile::Outcome outcome;
    Reply::Kind kind;
    const char *code;
    const char *message;
};

class Picker : public ::testing::TestWithParam<PickerCase> {};

TEST_P(Picker, AnswersTheChosenFile)
{
    const PickerCase &c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = *c.fileName ? folder.filePath(QString::fromLatin1(c.fileName)) : folder.path();
    QByteArray content;
    if (c.size >= 0) {
        content.resize(c.size);
        for (qint64 i = 0; i < c.size; ++i)
            content[i] = char(i * 31 + 7);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), c.size);
    }

    QWidget *owner = nullptr;
    HostWindowOptions options;
    options.pickFile = [&](QWidget *window) {
        owner = window;
        return PickedFile{c.outcome, c.outcome == PickedFile::Outcome::Chosen ? path : QString()};
    };
    HostWindow window(std::move(options));
    const auto reply = callHostAndWait(window.messenger(), u"pickProductImage"_s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(owner, &window);
    EXPECT_EQ(reply->kind, c.kind);
    if (c.kind == Reply::Kind::Error) {
        EXPECT_EQ(reply->code, QLatin1String(c.code));
        EXPECT_EQ(reply->message, QLatin1String(c.message));
    } else if (c.outcome == PickedFile::Outcome::Chosen) {
        EXPECT_EQ(reply->value.typeId(), QMetaType::QByteArray);
        EXPECT_TRUE(reply->value.toByteArray() == content);
    } else {
        EXPECT_FALSE(reply->value.isValid());
    }
}

using Outcome = PickedFile::Outcome;
constexpr qint64 kLimit = kMaxProductImageBytes;

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Picker,
    ::testing::Values(
        PickerCase{"ExactlyTheLimit", kLimit, "photo.jpg", Outcome::Chosen, Reply::Kind::Success, "", ""},
        PickerCase{"OneByteOverTheLimit", kLimit + 1, "photo.jpg", Outcome::Chosen, Reply::Kind::Error,
                   "image-size", "Image must be under 4 MB"},
        PickerCase{"EmptyFile", 0, "empty.png", Outcome::Chosen, Reply::Kind::Error, "image-size",
                   "Image must be under 4 MB"},
        PickerCase{"OneByte", 1, "tiny.bmp", Outcome::Chosen, Reply::Kind::Success, "", ""},
        PickerCase{"ContentIsNotChecked", 4096, "not-really.webp", Outcome::Chosen, Reply::Kind::Success, "", ""},
        PickerCase{"FileGoneBeforeReading", -1, "gone.png", Outcome::Chosen, Reply::Kind::Error, "image",
                   "Unable to read image"},
        PickerCase{"FolderCannotBeRead", -1, "", Outcome::Chosen, Reply::Kind::Error, "image",
                   "Unable to read image"},
        PickerCase{"Cancelled", -1, "x.png", Outcome::Cancelled, Reply::Kind::Success, "", ""},
        PickerCase{"DialogUnavailable", -1, "x.png", Outcome::Unavailable, Reply::Kind::Error, "image",
                   "File picker unavailable"}),
    [](const auto &info) { return std::string(info.param.name); });

#if !defined(Q_OS_WIN)
// The Qt dialog of the other systems; Windows shows its own (windows_host_test.cpp).
TEST(PickerDialog, IsModalToTheWindowWithTitleAndFilter)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = writePickableFile(folder);
    ASSERT_FALSE(path.isEmpty());

    HostWindow window;
    window.show();
    QString title;
    QStringList filters;
    QWidget *parent = nullptr;
    bool modal = false;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // Inspect the dialog from inside its own event loop, then choose the file.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        parent = dialog->parentWidget();
        modal = dialog->isModal();
        mode = dialog->fileMode();
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    poll.start(10);
    const PickedFile picked = showProductImageDialog(&window);
    EXPECT_EQ(title, texts::pickerTitle());
    EXPECT_EQ(filters, QStringList{texts::pickerFilterLabel()
                                   + u" (*.jpg *.jpeg *.png *.webp *.jfif *.bmp)"_s});
    EXPECT_EQ(parent, &window);
    EXPECT_TRUE(modal);
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(picked.outcome, PickedFile::Outcome::Chosen);
    EXPECT_EQ(QFileInfo(picked.path).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
}
#endif

} // namespace
