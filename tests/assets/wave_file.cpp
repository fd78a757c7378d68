/*
 * Walks the chunks of a RIFF WAVE byte array and fills a WaveFile with the format fields, the
 * sample position and, for 16-bit audio, the decoded samples. Each chunk's stored size is checked
 * against the remaining bytes before its body is read, and the walk ends at the first data chunk.
 */
#include "wave_file.h"

#include <QtEndian>

namespace selvaro::test {

namespace {

quint32 u32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

quint16 u16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

} // namespace

QString parseWave(const QByteArray &bytes, WaveFile &out)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return QStringLiteral("not a RIFF WAVE file");
    out.riffSize = u32(bytes, 4);

    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = u32(bytes, at + 4);
        const qsizetype body = at + 8;
        // Subtracting from the file size and comparing in 64 bits keeps a huge stored size from
        // wrapping past the check.
        if (size > static_cast<quint64>(bytes.size() - body))
            return QStringLiteral("chunk %1 runs past the end").arg(QLatin1String(id));
        if (id == "fmt ") {
            if (size < 16)
                return QStringLiteral("format chunk too short");
            out.format = u16(bytes, body);
            out.channels = u16(bytes, body + 2);
            out.sampleRate = u32(bytes, body + 4);
            out.byteRate = u32(bytes, body + 8);
            out.blockAlign = u16(bytes, body + 12);
            out.bitsPerSample = u16(bytes, body + 14);
            haveFormat = true;
        } else if (id == "data") {
            // The sample width decides whether samples are decoded, so it must be known first.
            if (!haveFormat)
                return QStringLiteral("data before format");
            out.dataOffset = body;
            out.dataBytes = size;
            if (out.bitsPerSample == 16) {
                out.samples.resize(size / 2);
                for (quint32 i = 0; i < size / 2; ++i)
                    out.samples[i] = qFromLittleEndian<qint16>(bytes.constData() + body + 2 * i);
            }
            return {};
        }
        // With body 20 and size 5, the next header starts at 26.
        at = body + size + (size & 1); // chunks are padded to an even length
    }
    return QStringLiteral("no data chunk");
}

} // namespace selvaro::test
