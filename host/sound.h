#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>

class QSoundEffect;

namespace selvaro::host {

// The two tones compiled into the executable; the resource number is 102 + the index.
enum class Tone : int { Alert = 0, Message = 1 };

inline constexpr char kAudioResourceMissing[] = "audio-resource";
inline constexpr char kAudioNoDevice[] = "audio-device";
inline constexpr char kAudioPlaybackRefused[] = "audio-playback";

// What one attempt to play a tone found out. The self-test report prints these fields.
struct AudioProbeResult {
    bool resourcePresent = false;
    quint32 deviceCount = 0;
    bool playbackAccepted = false;
    QString errorCode; // "" when accepted
};

// Resource path of a tone inside the executable (":/sounds/102.wav", ":/sounds/103.wav").
QString toneResourcePath(Tone tone);

// Plays the built-in tones, one at a time: starting a tone cuts off the one still playing.
// Lives on the UI thread. preload() starts loading both tones, so a tone asked for later is
// usually ready at once; a tone asked for before that is loaded there and then.
//
// The device count comes from the platform unless a test supplies its own counter (a machine
// without outputs cannot be conjured up on demand); the tones come from the executable's
// resources unless a test serves them itself (to hold a tone in loading).
class TonePlayer : public QObject
{
    Q_OBJECT
public:
    using DeviceCounter = std::function<quint32()>;
    using ToneSource = std::function<QUrl(Tone)>;
    using Played = std::function<void(AudioProbeResult)>;

    explicit TonePlayer(DeviceCounter countOutputs = {}, QObject *parent = nullptr,
                        ToneSource source = {});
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

    // Starts loading both tones (the sound system starts with the first). Harmless when they
    // are loading or loaded already.
    void preload();

    // Stops whatever is playing (the window is closing).
    void stop();

    bool isPlaying(Tone tone) const;

    // Number of audio outputs the platform reports right now.
    static quint32 platformOutputCount();

private:
    QSoundEffect *effectFor(int tone);
    void start(QSoundEffect *effect, AudioProbeResult result, const Played &played);

    DeviceCounter m_countOutputs;
    ToneSource m_source;
    std::array<QSoundEffect *, 2> m_effects{};
};

} // namespace selvaro::host
