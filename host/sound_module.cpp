// The alert tones through the tone module beside the executable. The module carries Qt
// Multimedia and the sound system's libraries with it; loading them costs the start-up a
// noticeable share, so nothing here loads the module before a tone, a device count or
// preload() asks for it.
#include "sound.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>

#include <utility>

namespace selvaro::host {

namespace {

QString &chosenModulePath()
{
    static QString path;
    return path;
}

// The module's entry point by name; null, with the reason in `error`, when the module cannot
// be loaded. The module is never unloaded: its engines and the sound system's threads live
// until the process ends.
QFunctionPointer moduleSymbol(const QString &path, const char *symbol, QString *error = nullptr)
{
    QLibrary library(path);
    const QFunctionPointer found = library.resolve(symbol);
    if (!found && error)
        *error = library.errorString();
    return found;
}

} // namespace

QString toneModulePath()
{
    if (!chosenModulePath().isEmpty())
        return chosenModulePath();
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QLatin1String(kToneModuleRelativePath));
}

void setToneModulePath(const QString &path)
{
    chosenModulePath() = path;
}

TonePlayer::TonePlayer(DeviceCounter countOutputs, QObject *parent, ToneSource source,
                       QString modulePath)
    : QObject(parent)
    , m_countOutputs(std::move(countOutputs))
    , m_source(std::move(source))
    , m_modulePath(std::move(modulePath))
{
    if (!m_source)
        m_source = [](Tone tone) { return QUrl(QLatin1String("qrc") + toneResourcePath(tone)); };
}

TonePlayer::~TonePlayer()
{
    stop();
}

ToneEngine *TonePlayer::engine()
{
    if (m_engine || std::exchange(m_loadTried, true))
        return m_engine.get();
    const QString path = m_modulePath.isEmpty() ? toneModulePath() : m_modulePath;
    QString error;
    const auto create =
        reinterpret_cast<ToneEngineFactory>(moduleSymbol(path, kToneEngineSymbol, &error));
    const auto count =
        reinterpret_cast<ToneOutputCounter>(moduleSymbol(path, kToneOutputCountSymbol, &error));
    if (!create || !count) {
        qWarning("tones: no tone module: %ls", qUtf16Printable(error));
        return nullptr;
    }
    ToneEngineSetup setup{m_countOutputs, m_source};
    if (!setup.countOutputs)
        setup.countOutputs = count;
    m_engine.reset(create(&setup));
    return m_engine.get();
}

AudioProbeResult TonePlayer::withoutEngine(int tone) const
{
    AudioProbeResult result;
    result.resourcePresent = isKnownTone(tone) && QFile::exists(toneResourcePath(Tone(tone)));
    result.deviceCount = m_countOutputs ? m_countOutputs() : 0;
    result.errorCode =
        QLatin1String(result.resourcePresent ? kAudioModuleMissing : kAudioResourceMissing);
    return result;
}

void TonePlayer::play(int tone, Played played)
{
    if (ToneEngine *tones = engine()) {
        tones->play(tone, std::move(played));
        return;
    }
    played(withoutEngine(tone));
}

AudioProbeResult TonePlayer::PlayAlertResource(bool wait, int tone)
{
    if (ToneEngine *tones = engine())
        return tones->playAndWait(wait, tone);
    return withoutEngine(tone);
}

void TonePlayer::preload()
{
    if (ToneEngine *tones = engine())
        tones->preload();
}

void TonePlayer::stop()
{
    if (m_engine)
        m_engine->stop();
}

bool TonePlayer::isPlaying(Tone tone) const
{
    return m_engine && m_engine->isPlaying(tone);
}

quint32 TonePlayer::platformOutputCount()
{
    const auto count =
        reinterpret_cast<ToneOutputCounter>(moduleSymbol(toneModulePath(), kToneOutputCountSymbol));
    return count ? count() : 0;
}

} // namespace selvaro::host
