#pragma once

#include "tone_engine.h"

#include <QObject>
#include <QString>

#include <memory>

namespace selvaro::host {

// Where the tone module is expected, under the executable's own folder.
inline constexpr char kToneModuleRelativePath[] = "data/libselvaro_tones.so";

// The tone module the players load: kToneModuleRelativePath under the executable's folder,
// unless a program whose executable lives elsewhere (a test) names the built module here
// before the first player loads it.
QString toneModulePath();
void setToneModulePath(const QString &path);

// Plays the built-in tones, one at a time: starting a tone cuts off the one still playing.
// Lives on the UI thread. preload() starts loading both tones, so a tone asked for later is
// usually ready at once; a tone asked for before that is loaded there and then.
//
// The playing is done by the tone module (tone_engine.h), loaded on first need: preload()
// (the window calls it after its first frame), a tone, or the platform's device count. Until
// then the sound system's libraries are not in the process. Without the module every tone is
// answered with kAudioModuleMissing (kAudioResourceMissing for a tone the executable lacks)
// and the platform counts no outputs.
//
// The device count comes from the platform unless a test supplies its own counter (a machine
// without outputs cannot be conjured up on demand); the tones come from the executable's
// resources unless a test serves them itself (to hold a tone in loading).
class TonePlayer : public QObject
{
    Q_OBJECT
public:
    using DeviceCounter = host::DeviceCounter;
    using ToneSource = host::ToneSource;
    using Played = TonePlayed;

    // An empty module path is toneModulePath().
    explicit TonePlayer(DeviceCounter countOutputs = {}, QObject *parent = nullptr,
                        ToneSource source = {}, QString modulePath = {});
    ~TonePlayer() override;

    // Starts a tone without waiting for anything: played runs once the sound system has taken
    // the tone or turned it down - at once when the tone is loaded, otherwise from the tone's
    // status change. It runs exactly once, unless the player is deleted first. The index is
    // 0 (alert) or 1 (message); any other index has no resource.
    void play(int tone, Played played);

    // The same as a blocking call, for the audio self-test that has no window to keep alive:
    // returns once the sound system has taken the tone and, with wait set, once the tone has
    // played to its end.
    AudioProbeResult PlayAlertResource(bool wait, int tone);

    // Loads the module and starts loading both tones (the sound system starts with the
    // first). Harmless when they are loading or loaded already.
    void preload();

    // Stops whatever is playing (the window is closing).
    void stop();

    bool isPlaying(Tone tone) const;

    // Number of audio outputs the platform reports right now.
    static quint32 platformOutputCount();

private:
    ToneEngine *engine();
    AudioProbeResult withoutEngine(int tone) const;

    DeviceCounter m_countOutputs;
    ToneSource m_source;
    QString m_modulePath;
    bool m_loadTried = false;
    std::unique_ptr<ToneEngine> m_engine;
};

} // namespace selvaro::host
