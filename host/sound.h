#pragma once

#include <QObject>
#include <QString>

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
// Lives on the UI thread. The device count comes from the platform unless a test supplies its
// own counter (a machine without outputs cannot be conjured up on demand).
class TonePlayer : public QObject
{
    Q_OBJECT
public:
    using DeviceCounter = std::function<quint32()>;

    explicit TonePlayer(DeviceCounter countOutputs = {}, QObject *parent = nullptr);
    ~TonePlayer() override;

    // Plays a tone. With wait set it returns once the tone has played to its end; otherwise as
    // soon as the sound system has taken it. The index is 0 (alert) or 1 (message); any other
    // index has no resource.
    AudioProbeResult PlayAlertResource(bool wait, int tone);

    // Stops whatever is playing (the window is closing).
    void stop();

    bool isPlaying(Tone tone) const;

    // Number of audio outputs the platform reports right now.
    static quint32 platformOutputCount();

private:
    QSoundEffect *effectFor(int tone);

    DeviceCounter m_countOutputs;
    std::array<QSoundEffect *, 2> m_effects{};
};

} // namespace selvaro::host
