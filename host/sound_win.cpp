// Tone playing on Windows: the tones are the executable's own resources of the type "WAVE"
// (names 102 and 103), played by the system's sound call straight from the resource, never
// falling back to the system's default beep. The process plays one such sound at a time, so
// a new tone cuts off the one still playing.
//
// Looking a tone up, counting the wave outputs and handing the tone to the sound system can
// each take a while (the first call loads the audio drivers), so play() does them on a worker
// and answers through the event loop; the worker keeps the order of tones and stops. Only the
// blocking PlayAlertResource() of the self-test plays on the calling thread.
//
// The sound call does not say when a tone has ended; the player works that out from the
// tone's own length, read from its WAVE header.
//
// There is no tone module on Windows: the sound call is part of the system, its library is
// small and loads no sound engine before the first tone, so the player's engine is built in.
#include "sound.h"

#include "worker_win.h"

#include <QDeadlineTimer>
#include <QFile>

#include <windows.h>

#include <mmsystem.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace selvaro::host {

namespace {

using namespace std::chrono_literals;

quint32 readLittleEndian32(const uchar *bytes)
{
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 |
           quint32(bytes[3]) << 24;
}

// How long a RIFF WAVE plays: its data chunk over the format's byte rate; zero when the data
// is no WAVE this can read.
std::chrono::milliseconds waveLength(const uchar *wave, std::size_t size)
{
    if (!wave || size < 12 || std::memcmp(wave, "RIFF", 4) != 0 ||
        std::memcmp(wave + 8, "WAVE", 4) != 0)
        return 0ms;
    quint32 byteRate = 0;
    quint64 dataBytes = 0;
    for (std::size_t at = 12; at + 8 <= size;) {
        const uchar *chunk = wave + at;
        const quint32 chunkSize = readLittleEndian32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && chunkSize >= 16 && at + 8 + 16 <= size)
            byteRate = readLittleEndian32(chunk + 8 + 8);
        else if (std::memcmp(chunk, "data", 4) == 0)
            dataBytes = chunkSize;
        at += 8 + std::size_t(chunkSize) + (chunkSize & 1u);
    }
    if (byteRate == 0)
        return 0ms;
    return std::chrono::milliseconds(dataBytes * 1000 / byteRate);
}

LPCWSTR toneResourceName(int tone)
{
    return MAKEINTRESOURCEW(102 + tone);
}

// One attempt to play a tone, and how long the tone lasts when it was taken.
struct Attempt {
    AudioProbeResult result;
    std::chrono::milliseconds length{0};
};

// Plays a tone: from the executable's resource, or from the local file a test serves instead
// (any other source cannot be played by the sound call). deviceCount is the test's own count,
// or none for the system's.
Attempt attemptTone(int tone, bool wait, std::optional<quint32> deviceCount, const QUrl &source)
{
    Attempt attempt;
    AudioProbeResult &result = attempt.result;
    const HMODULE executable = GetModuleHandleW(nullptr);
    const HRSRC resource =
        isKnownTone(tone) ? FindResourceW(executable, toneResourceName(tone), L"WAVE") : nullptr;
    result.resourcePresent = resource != nullptr;
    result.deviceCount = deviceCount ? *deviceCount : quint32(waveOutGetNumDevs());
    if (!result.resourcePresent) {
        result.errorCode = QLatin1String(kAudioResourceMissing);
        return attempt;
    }
    if (result.deviceCount == 0) {
        result.errorCode = QLatin1String(kAudioNoDevice);
        return attempt;
    }

    const DWORD timing = wait ? SND_SYNC : SND_ASYNC;
    if (source.isEmpty()) {
        if (const HGLOBAL loaded = LoadResource(executable, resource)) {
            attempt.length = waveLength(static_cast<const uchar *>(LockResource(loaded)),
                                        std::size_t(SizeofResource(executable, resource)));
        }
        result.playbackAccepted =
            PlaySoundW(toneResourceName(tone), executable, SND_RESOURCE | SND_NODEFAULT | timing);
    } else if (source.isLocalFile()) {
        const QString path = source.toLocalFile();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray wave = file.readAll();
            attempt.length = waveLength(reinterpret_cast<const uchar *>(wave.constData()),
                                        std::size_t(wave.size()));
        }
        result.playbackAccepted = PlaySoundW(reinterpret_cast<LPCWSTR>(path.utf16()), nullptr,
                                             SND_FILENAME | SND_NODEFAULT | timing);
    }
    if (!result.playbackAccepted)
        result.errorCode = QLatin1String(kAudioPlaybackRefused);
    return attempt;
}

void stopAllSound()
{
    PlaySoundW(nullptr, nullptr, 0);
}

} // namespace

// The player's state on the UI thread and the worker its sound calls run on.
class WaveTones final : public ToneEngine
{
public:
    WaveTones(DeviceCounter countOutputs, ToneSource source)
        : m_countOutputs(std::move(countOutputs)), m_source(std::move(source))
    {}

    // Answers still on their way are dropped (the alive flag goes with the player); the
    // stop still reaches the sound system.
    ~WaveTones() override { stop(); }

    WaveTones(const WaveTones &) = delete;
    WaveTones &operator=(const WaveTones &) = delete;

    void play(int tone, TonePlayed played) override
    {
        const std::optional<quint32> counted = testCount();
        const QUrl source = sourceOf(tone);
        const quint64 stopsBefore = m_stops;
        std::weak_ptr<bool> alive = m_alive;
        win::runThenAnswer(
            m_worker, [tone, counted, source] { return attemptTone(tone, false, counted, source); },
            [this, alive, stopsBefore, tone, played = std::move(played)](Attempt attempt) {
                if (alive.expired())
                    return; // the player is gone: nobody is left to answer
                // A stop asked for after this tone was started has silenced it already.
                if (attempt.result.playbackAccepted && m_stops == stopsBefore)
                    playing(tone, attempt.length);
                played(std::move(attempt.result));
            });
    }

    AudioProbeResult playAndWait(bool wait, int tone) override
    {
        const Attempt attempt = attemptTone(tone, wait, testCount(), sourceOf(tone));
        if (attempt.result.playbackAccepted && !wait)
            playing(tone, attempt.length);
        else if (attempt.result.playbackAccepted)
            m_playing.reset(); // played to its end, and it cut off whatever played before
        return attempt.result;
    }

    void preload() override
    {
        // The tones are part of the executable; what takes time is the sound system starting,
        // which the first count of its outputs sets off.
        m_worker.run([] { waveOutGetNumDevs(); });
    }

    void stop() override
    {
        ++m_stops;
        m_playing.reset();
        m_worker.run(&stopAllSound);
    }

    bool isPlaying(Tone tone) const override
    {
        return m_playing && *m_playing == tone && !m_playingUntil.hasExpired();
    }

private:
    std::optional<quint32> testCount() const
    {
        if (m_countOutputs)
            return m_countOutputs();
        return std::nullopt;
    }

    QUrl sourceOf(int tone) const
    {
        return m_source && isKnownTone(tone) ? m_source(Tone(tone)) : QUrl();
    }

    void playing(int tone, std::chrono::milliseconds length)
    {
        m_playing = Tone(tone);
        m_playingUntil = QDeadlineTimer(length);
    }

    DeviceCounter m_countOutputs; // empty: the system's count, on the worker
    ToneSource m_source;          // empty: the executable's resources
    win::SerialWorker m_worker;
    quint64 m_stops = 0;
    std::optional<Tone> m_playing;
    QDeadlineTimer m_playingUntil;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // only its lifetime counts
};

// The tones are played by the host itself: there is no tone module to load.
QString toneModulePath()
{
    return {};
}

void setToneModulePath(const QString &)
{}

TonePlayer::TonePlayer(DeviceCounter countOutputs, QObject *parent, ToneSource source,
                       QString modulePath)
    : QObject(parent)
    , m_countOutputs(std::move(countOutputs))
    , m_source(std::move(source))
    , m_modulePath(std::move(modulePath))
    , m_loadTried(true)
    , m_engine(std::make_unique<WaveTones>(m_countOutputs, m_source))
{}

TonePlayer::~TonePlayer() = default;

ToneEngine *TonePlayer::engine()
{
    return m_engine.get();
}

void TonePlayer::play(int tone, Played played)
{
    engine()->play(tone, std::move(played));
}

AudioProbeResult TonePlayer::PlayAlertResource(bool wait, int tone)
{
    return engine()->playAndWait(wait, tone);
}

void TonePlayer::preload()
{
    engine()->preload();
}

void TonePlayer::stop()
{
    m_engine->stop();
}

bool TonePlayer::isPlaying(Tone tone) const
{
    return m_engine->isPlaying(tone);
}

quint32 TonePlayer::platformOutputCount()
{
    return quint32(waveOutGetNumDevs());
}

} // namespace selvaro::host
