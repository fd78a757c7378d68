#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace selvaro::test {

// The fields of a RIFF WAVE file as they are stored, read without trusting the file.
struct WaveFile {
    quint32 riffSize = 0;
    quint16 format = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint32 byteRate = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
    qsizetype dataOffset = 0;   // where the samples start in the file
    quint32 dataBytes = 0;
    std::vector<std::int16_t> samples; // 16-bit samples, empty for other sample sizes
};

// Reads the chunk list; returns an error text, or an empty text on success.
QString parseWave(const QByteArray &bytes, WaveFile &out);

} // namespace selvaro::test
