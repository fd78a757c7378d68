// Encode and decode throughput of the channel codec for the two heavy shapes the host sends:
// a 2 MiB photo as a byte-array reply, and a map of 1,000 entries.
#include "channel/standard_codec.h"

#include <benchmark/benchmark.h>

#include <QVariantMap>

using namespace selvaro::channel;

namespace {

// The reply map also carries a short file name, so the encoder meets one huge byte array and one
// small string in the same message.
Reply photoReply()
{
    QByteArray photo(2 * 1024 * 1024, '\0');
    // The char cast keeps the low byte of i * 31. Since 31 is odd, the pattern runs through all
    // 256 byte values before repeating: 0, 31, 62 and so on.
    for (qsizetype i = 0; i < photo.size(); ++i)
        photo[i] = char(i * 31);
    return Reply::success(QVariantMap{{QStringLiteral("bytes"), photo},
                                      {QStringLiteral("name"), QStringLiteral("photo.jpg")}});
}

Reply mapReply()
{
    QVariantMap map;
    // Zero padding makes the map's string order equal the numeric order, from key-0000 to
    // key-0999. Indexes divisible by three give 334 Arabic strings; the other 666 values are
    // doubles.
    for (int i = 0; i < 1000; ++i)
        map.insert(QStringLiteral("key-%1").arg(i, 4, 10, QLatin1Char('0')),
                   i % 3 == 0 ? QVariant(QStringLiteral("قيمة %1").arg(i)) : QVariant(i * 1.5));
    return Reply::success(map);
}

void encodeBench(benchmark::State &state, const Reply &reply)
{
    // One encoding outside the timed loop supplies the message size for the throughput figure.
    const qsizetype size = encodeReply(reply).size();
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeReply(reply));
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["message_bytes"] = double(size);
}

void decodeBench(benchmark::State &state, const Reply &reply)
{
    // Encoding happens before the loop, so the measured time is decoding alone.
    const QByteArray encoded = encodeReply(reply);
    for (auto _ : state) {
        auto decoded = decodeReply(encoded);
        if (!decoded)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(state.iterations() * encoded.size());
}

void BM_EncodePhotoReply(benchmark::State &state) { encodeBench(state, photoReply()); }
void BM_DecodePhotoReply(benchmark::State &state) { decodeBench(state, photoReply()); }
void BM_EncodeMap1000(benchmark::State &state) { encodeBench(state, mapReply()); }
void BM_DecodeMap1000(benchmark::State &state) { decodeBench(state, mapReply()); }

} // namespace

BENCHMARK(BM_EncodePhotoReply)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodePhotoReply)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeMap1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeMap1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
