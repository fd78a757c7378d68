// Writes the host's two notification tones as RIFF WAVE files (PCM, mono, 44.1 kHz, 16 bit).
//
//   selvaro_make_tones <output folder>
//
// The sound data are fully determined by the code below, so running it again gives the same
// bytes. The lengths are fixed: the alert tone holds 52,038 samples (104,076 data bytes) and
// the message tone 25,578 samples (51,156 data bytes).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr double kAttackSeconds = 0.010;
constexpr double kEndFadeSeconds = 0.080;
// Loudest sample as a fraction of full scale: loud enough to be noticed, far from clipping.
constexpr double kPeak = 0.55;

// One struck note: a fundamental with a few harmonics, each fading at its own rate (higher
// partials die sooner, which is what makes a struck chime sound soft rather than buzzing).
struct Note {
    double startSeconds;
    double frequency;
    double gain;
    double decaySeconds; // time constant of the fundamental's exponential fade
};

struct Partial {
    double multiple;
    double gain;
    double decayFactor; // fraction of the note's time constant
};

constexpr Partial kPartials[] = {
    {1.0, 1.00, 1.00},
    {2.0, 0.38, 0.55},
    {3.0, 0.14, 0.35},
    {4.0, 0.06, 0.25},
};

std::vector<double> render(int sampleCount, const std::vector<Note> &notes)
{
    std::vector<double> out(static_cast<std::size_t>(sampleCount), 0.0);
    for (const Note &note : notes) {
        const int first = static_cast<int>(std::lround(note.startSeconds * kSampleRate));
        for (int i = std::max(first, 0); i < sampleCount; ++i) {
            const double t = static_cast<double>(i - first) / kSampleRate;
            // Raised-cosine attack so the note starts without a click.
            const double attack = t >= kAttackSeconds
                ? 1.0
                : 0.5 - 0.5 * std::cos(std::numbers::pi * t / kAttackSeconds);
            double value = 0.0;
            for (const Partial &p : kPartials) {
                const double decay = std::exp(-t / (note.decaySeconds * p.decayFactor));
                value += p.gain * decay * std::sin(2.0 * std::numbers::pi * note.frequency * p.multiple * t);
            }
            out[static_cast<std::size_t>(i)] += note.gain * attack * value;
        }
    }

    // The exponential fades never quite reach zero: a short cosine fade at the end takes the
    // tone to true silence, so playback that stops at the last sample does not click.
    const int fade = static_cast<int>(kEndFadeSeconds * kSampleRate);
    for (int k = 0; k < fade && k < sampleCount; ++k) {
        const double x = static_cast<double>(k) / fade; // 0 at the last sample
        out[static_cast<std::size_t>(sampleCount - 1 - k)] *= 0.5 - 0.5 * std::cos(std::numbers::pi * x);
    }

    double peak = 0.0;
    for (double v : out)
        peak = std::max(peak, std::abs(v));
    if (peak > 0.0) {
        for (double &v : out)
            v *= kPeak / peak;
    }
    return out;
}

void putLe(std::string &buffer, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        buffer.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

bool writeWave(const std::filesystem::path &path, const std::vector<double> &samples)
{
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string bytes;
    bytes.reserve(44 + dataBytes);
    bytes += "RIFF";
    putLe(bytes, 36 + dataBytes, 4);
    bytes += "WAVE";
    bytes += "fmt ";
    putLe(bytes, 16, 4);                 // format chunk size
    putLe(bytes, 1, 2);                  // PCM
    putLe(bytes, 1, 2);                  // channels
    putLe(bytes, kSampleRate, 4);        // sample rate
    putLe(bytes, kSampleRate * 2, 4);    // byte rate
    putLe(bytes, 2, 2);                  // block align
    putLe(bytes, 16, 2);                 // bits per sample
    bytes += "data";
    putLe(bytes, dataBytes, 4);
    for (double v : samples) {
        const auto s = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
        putLe(bytes, static_cast<std::uint16_t>(s), 2);
    }

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: selvaro_make_tones <output folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    // Alert tone: a rising two-note chime (G5, then C6 ringing out), about 1.18 s.
    const std::vector<double> alert = render(52038, {
        {0.000, 783.99, 0.85, 0.16},
        {0.200, 1046.50, 1.00, 0.30},
    });
    // Message tone: a quick, lighter pair (E6, A6), about 0.58 s.
    const std::vector<double> message = render(25578, {
        {0.000, 1318.51, 0.80, 0.07},
        {0.095, 1760.00, 1.00, 0.13},
    });

    bool ok = writeWave(folder / "alert-102.wav", alert);
    ok = writeWave(folder / "message-103.wav", message) && ok;
    if (!ok) {
        std::cerr << "selvaro_make_tones: could not write into " << folder << '\n';
        return 1;
    }
    return 0;
}
