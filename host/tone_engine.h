#pragma once

// What the host and its tone module (data/libselvaro_tones.so) share: the tones, the answer
// of one attempt to play one, and the engine the module builds. Both sides are built from
// this one header in the same build, so the engine is a plain C++ interface; only the two
// entry points are C symbols, resolved by name.

#include <QString>
#include <QUrl>

#include <functional>

#if defined(SELVARO_TONES_BUILDING)
#define SELVARO_TONES_EXPORT __attribute__((visibility("default")))
#else
#define SELVARO_TONES_EXPORT
#endif

namespace selvaro::host {

// The two tones compiled into the executable; the resource number is 102 + the index.
enum class Tone : int { Alert = 0, Message = 1 };

inline constexpr char kAudioResourceMissing[] = "audio-resource";
inline constexpr char kAudioNoDevice[] = "audio-device";
inline constexpr char kAudioPlaybackRefused[] = "audio-playback";
// The tone module beside the executable is missing or cannot be loaded.
inline constexpr char kAudioModuleMissing[] = "audio-module";

// What one attempt to play a tone found out. The self-test report prints these fields.
struct AudioProbeResult {
    bool resourcePresent = false;
    quint32 deviceCount = 0;
    bool playbackAccepted = false;
    QString errorCode; // "" when accepted
};

// Resource path of a tone inside the executable (":/sounds/102.wav", ":/sounds/103.wav").
inline QString toneResourcePath(Tone tone)
{
    return QStringLiteral(":/sounds/%1.wav").arg(102 + int(tone));
}

inline bool isKnownTone(int tone)
{
    return tone == int(Tone::Alert) || tone == int(Tone::Message);
}

using DeviceCounter = std::function<quint32()>;
using ToneSource = std::function<QUrl(Tone)>;
using TonePlayed = std::function<void(AudioProbeResult)>;

// The playing itself, as TonePlayer (sound.h) describes it; the module's engine plays through
// the platform's sound system. Lives on the UI thread.
class ToneEngine
{
public:
    virtual ~ToneEngine() = default;
    virtual void play(int tone, TonePlayed played) = 0;
    virtual AudioProbeResult playAndWait(bool wait, int tone) = 0;
    virtual void preload() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying(Tone tone) const = 0;
};

// The device count and the tones' source the engine uses; both are always set.
struct ToneEngineSetup {
    DeviceCounter countOutputs;
    ToneSource source;
};

// The module's two entry points.
inline constexpr char kToneEngineSymbol[] = "selvaro_tones_create";
inline constexpr char kToneOutputCountSymbol[] = "selvaro_tones_output_count";
using ToneEngineFactory = ToneEngine *(*)(const ToneEngineSetup *);
using ToneOutputCounter = quint32 (*)();

} // namespace selvaro::host

// A new engine, owned by the caller (delete it on the UI thread).
extern "C" SELVARO_TONES_EXPORT selvaro::host::ToneEngine *
selvaro_tones_create(const selvaro::host::ToneEngineSetup *setup);
// Number of audio outputs the platform reports right now.
extern "C" SELVARO_TONES_EXPORT quint32 selvaro_tones_output_count();
