// Tone playing through Qt Multimedia. QSoundEffect loads the WAVE data from the executable's
// resources on its own thread and plays it on the default output; both steps are awaited
// here with a local event loop so the caller gets a definite answer.
#include "sound.h"

#include <QAudioDevice>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <utility>

namespace selvaro::host {

namespace {

using namespace std::chrono_literals;

// Generous bounds for the waits: loading a one-second WAVE from memory takes milliseconds
// and the longest tone lasts about 1.2 s, so these only matter if the sound system hangs.
constexpr auto kLoadDeadline = 5s;
constexpr auto kPlaybackDeadline = 15s;

bool isKnownTone(int tone)
{
    return tone == int(Tone::Alert) || tone == int(Tone::Message);
}

// Runs the event loop until done() holds, something signals the loop, or the deadline passes.
template <typename Signal>
void waitFor(QSoundEffect *effect, Signal signal, const std::function<bool()> &done,
             std::chrono::milliseconds deadline)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(effect, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    timer.start(deadline);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

QString toneResourcePath(Tone tone)
{
    return QStringLiteral(":/sounds/%1.wav").arg(102 + int(tone));
}

TonePlayer::TonePlayer(DeviceCounter countOutputs, QObject *parent)
    : QObject(parent), m_countOutputs(std::move(countOutputs))
{
    if (!m_countOutputs)
        m_countOutputs = &TonePlayer::platformOutputCount;
}

TonePlayer::~TonePlayer()
{
    stop();
}

quint32 TonePlayer::platformOutputCount()
{
    return quint32(QMediaDevices::audioOutputs().size());
}

QSoundEffect *TonePlayer::effectFor(int tone)
{
    QSoundEffect *&effect = m_effects[std::size_t(tone)];
    if (!effect) {
        effect = new QSoundEffect(this);
        effect->setSource(QUrl(QLatin1String("qrc") + toneResourcePath(Tone(tone))));
    }
    return effect;
}

AudioProbeResult TonePlayer::PlayAlertResource(bool wait, int tone)
{
    AudioProbeResult result;
    result.resourcePresent = isKnownTone(tone) && QFile::exists(toneResourcePath(Tone(tone)));
    result.deviceCount = m_countOutputs();
    if (!result.resourcePresent) {
        result.errorCode = QLatin1String(kAudioResourceMissing);
        return result;
    }
    if (result.deviceCount == 0) {
        result.errorCode = QLatin1String(kAudioNoDevice);
        return result;
    }

    // One sound at a time, as the process-wide sound call this replaces behaved.
    stop();

    // Without a default output QSoundEffect still says it is playing, to nobody; that is a
    // refusal. The effect is built again next time, for whichever output exists by then (it
    // binds to the default output once, when it first loads).
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        delete std::exchange(m_effects[std::size_t(tone)], nullptr);
        result.errorCode = QLatin1String(kAudioPlaybackRefused);
        return result;
    }

    QSoundEffect *effect = effectFor(tone);
    waitFor(effect, &QSoundEffect::statusChanged,
            [effect] { return effect->status() != QSoundEffect::Loading; }, kLoadDeadline);
    if (effect->status() == QSoundEffect::Ready) {
        effect->play();
        result.playbackAccepted = effect->isPlaying();
    }
    if (!result.playbackAccepted) {
        result.errorCode = QLatin1String(kAudioPlaybackRefused);
        return result;
    }
    if (wait)
        waitFor(effect, &QSoundEffect::playingChanged, [effect] { return !effect->isPlaying(); },
                kPlaybackDeadline);
    return result;
}

void TonePlayer::stop()
{
    for (QSoundEffect *effect : m_effects) {
        if (effect && effect->isPlaying())
            effect->stop();
    }
}

bool TonePlayer::isPlaying(Tone tone) const
{
    const QSoundEffect *effect = m_effects[std::size_t(tone)];
    return effect && effect->isPlaying();
}

} // namespace selvaro::host
