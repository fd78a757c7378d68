// The tone module, data/libselvaro_tones.so: tone playing through Qt Multimedia. The host
// loads it after its first frame (see sound.h), so the program starts without the sound
// system's libraries.
//
// QSoundEffect loads the WAVE data on its own thread and plays it on the default output.
// Nothing here waits in a nested event loop while a window is up: a tone still loading is
// started from its status change, so a channel call that asks for a tone never runs other
// events from inside itself.
#include "tone_engine.h"

#include <QAudioDevice>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QObject>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace selvaro::host {

namespace {

using namespace std::chrono_literals;

// Loading a one-second WAVE takes milliseconds; this only matters if the sound system hangs.
constexpr auto kLoadDeadline = 5s;
// The longest tone lasts about 1.2 s (self-test only).
constexpr auto kPlaybackDeadline = 15s;

class QtToneEngine final : public QObject, public ToneEngine
{
public:
    explicit QtToneEngine(ToneEngineSetup setup)
        : m_countOutputs(std::move(setup.countOutputs)), m_source(std::move(setup.source))
    {}
    ~QtToneEngine() override { stop(); }

    void play(int tone, TonePlayed played) override;
    AudioProbeResult playAndWait(bool wait, int tone) override;
    void preload() override;
    void stop() override;
    bool isPlaying(Tone tone) const override;

private:
    QSoundEffect *effectFor(int tone);
    void start(QSoundEffect *effect, AudioProbeResult result, const TonePlayed &played);

    DeviceCounter m_countOutputs;
    ToneSource m_source;
    std::array<QSoundEffect *, 2> m_effects{};
};

void QtToneEngine::preload()
{
    for (Tone tone : {Tone::Alert, Tone::Message}) {
        if (QFile::exists(toneResourcePath(tone)))
            effectFor(int(tone));
    }
}

QSoundEffect *QtToneEngine::effectFor(int tone)
{
    QSoundEffect *&effect = m_effects[std::size_t(tone)];
    if (!effect) {
        effect = new QSoundEffect(this);
        effect->setSource(m_source(Tone(tone)));
    }
    return effect;
}

void QtToneEngine::play(int tone, TonePlayed played)
{
    AudioProbeResult result;
    result.resourcePresent = isKnownTone(tone) && QFile::exists(toneResourcePath(Tone(tone)));
    result.deviceCount = m_countOutputs();
    if (!result.resourcePresent) {
        result.errorCode = QLatin1String(kAudioResourceMissing);
        played(std::move(result));
        return;
    }
    if (result.deviceCount == 0) {
        result.errorCode = QLatin1String(kAudioNoDevice);
        played(std::move(result));
        return;
    }

    // One sound at a time, as the process-wide sound call this replaces behaved.
    stop();

    // Without a default output QSoundEffect still says it is playing, to nobody; that is a
    // refusal. The effect is built again next time, for whichever output exists by then (it
    // binds to the default output once, when it first loads).
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        delete std::exchange(m_effects[std::size_t(tone)], nullptr);
        result.errorCode = QLatin1String(kAudioPlaybackRefused);
        played(std::move(result));
        return;
    }

    QSoundEffect *effect = effectFor(tone);
    if (effect->status() != QSoundEffect::Loading && effect->status() != QSoundEffect::Null) {
        start(effect, std::move(result), played);
        return;
    }

    // Still loading: answer from its status change, or refuse once the deadline has passed,
    // whichever comes first. The connections live on a helper that goes once it has answered
    // (or with the engine).
    auto *waiting = new QObject(this);
    auto settled = std::make_shared<bool>(false);
    QPointer<QSoundEffect> guarded(effect);
    auto settle = [this, waiting, settled, guarded, result, played]() mutable {
        if (*settled)
            return;
        *settled = true;
        waiting->deleteLater();
        if (!guarded) {
            result.errorCode = QLatin1String(kAudioPlaybackRefused);
            played(std::move(result));
            return;
        }
        start(guarded, std::move(result), played);
    };
    connect(effect, &QSoundEffect::statusChanged, waiting, [settle, guarded]() mutable {
        if (guarded && guarded->status() != QSoundEffect::Loading)
            settle();
    });
    QTimer::singleShot(kLoadDeadline, waiting, settle);
}

void QtToneEngine::start(QSoundEffect *effect, AudioProbeResult result, const TonePlayed &played)
{
    if (effect->status() == QSoundEffect::Ready) {
        effect->play();
        result.playbackAccepted = effect->isPlaying();
    }
    if (!result.playbackAccepted)
        result.errorCode = QLatin1String(kAudioPlaybackRefused);
    played(std::move(result));
}

AudioProbeResult QtToneEngine::playAndWait(bool wait, int tone)
{
    std::optional<AudioProbeResult> answer;
    QEventLoop loop;
    play(tone, [&](AudioProbeResult result) {
        answer = std::move(result);
        loop.quit();
    });
    if (!answer)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!wait || !answer || !answer->playbackAccepted)
        return answer.value_or(AudioProbeResult{});

    QSoundEffect *effect = m_effects[std::size_t(tone)];
    if (effect && effect->isPlaying()) {
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(effect, &QSoundEffect::playingChanged, &loop, [&loop, effect] {
            if (!effect->isPlaying())
                loop.quit();
        });
        deadline.start(kPlaybackDeadline);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return *answer;
}

void QtToneEngine::stop()
{
    for (QSoundEffect *effect : m_effects) {
        if (effect && effect->isPlaying())
            effect->stop();
    }
}

bool QtToneEngine::isPlaying(Tone tone) const
{
    const QSoundEffect *effect = m_effects[std::size_t(tone)];
    return effect && effect->isPlaying();
}

} // namespace

} // namespace selvaro::host

extern "C" selvaro::host::ToneEngine *
selvaro_tones_create(const selvaro::host::ToneEngineSetup *setup)
{
    if (!setup || !setup->countOutputs || !setup->source)
        return nullptr;
    return new selvaro::host::QtToneEngine(*setup);
}

extern "C" quint32 selvaro_tones_output_count()
{
    return quint32(QMediaDevices::audioOutputs().size());
}
