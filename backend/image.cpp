// A small PNG writer for the demo's prescription photos and product pictures: uncompressed
// deflate blocks, so it needs nothing beyond CRC-32 and Adler-32.
#include "service.h"

#include <cmath>

namespace selvaro::backend {
namespace {

// Inverting at the start and the end lets a result be passed back in as crc to continue: crc32(b,
// crc32(a)) equals the CRC of a followed by b.
uint32_t crc32(const std::string &data, uint32_t crc = 0)
{
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (unsigned char b : data)
        crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// Highest byte first, as PNG fields and the zlib checksum need: 258 becomes 0, 0, 1, 2.
void put32(std::string &out, uint32_t v)
{
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

void chunk(std::string &out, const char *type, const std::string &data)
{
    // The length counts the data alone, while the CRC covers the four type letters and the data.
    put32(out, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    put32(out, crc32(typed));
}

} // namespace

std::string makePng(int width, int height, uint32_t seed, const std::string &)
{
    // Paper-coloured page with ruled lines and handwriting-like strokes.
    std::string raw;
    // Each row takes a filter byte and three bytes per pixel: 200 by 100 pixels need 100 * 601 =
    // 60100 bytes.
    raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
    const int tint = static_cast<int>(seed % 24);
    for (int y = 0; y < height; ++y) {
        // Filter type 0: the row's bytes are the plain pixel values.
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            int r = 246 - tint / 3, g = 242 - tint / 2, b = 228 - tint;
            if (y % 22 == 0 && y > 30) {
                r -= 40; g -= 30; b -= 10;
            }
            if (y < 28) {
                r = 30 + tint; g = 90 + tint; b = 150;
            }
            const double wave = std::sin((x + seed % 97) / 7.0) * 4.0 + std::sin(x / 23.0 + seed) * 3.0;
            const int line = (y - 30) / 22;
            const int base = 30 + line * 22 + 11;
            // Each line ends 0 to 89 pixels earlier depending on the seed; line % 16 keeps the
            // shift below 32.
            const bool inText = line >= 0 && line < (height - 40) / 22 && x > 20
                && x < width - 20 - static_cast<int>((seed >> (line % 16)) % 90);
            if (inText && std::abs(y - base - static_cast<int>(wave)) <= 1) {
                r = 20; g = 30; b = 90;
            }
            raw.push_back(static_cast<char>(std::clamp(r, 0, 255)));
            raw.push_back(static_cast<char>(std::clamp(g, 0, 255)));
            raw.push_back(static_cast<char>(std::clamp(b, 0, 255)));
        }
    }
    std::string z;
    z.push_back(0x78);
    z.push_back(0x01);
    size_t pos = 0;
    // The second condition writes one empty final block when there are no pixels.
    while (pos < raw.size() || raw.empty()) {
        // A stored block's length has 16 bits, so 100000 bytes become blocks of 65535 and 34465.
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + n >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<char>(n & 0xff));
        z.push_back(static_cast<char>(n >> 8));
        z.push_back(static_cast<char>(~n & 0xff));
        z.push_back(static_cast<char>((~n >> 8) & 0xff));
        z.append(raw, pos, n);
        pos += n;
        if (last)
            break;
    }
    // Adler-32 is taken over the uncompressed rows, not over z.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put32(ihdr, static_cast<uint32_t>(width));
    put32(ihdr, static_cast<uint32_t>(height));
    // The explicit length keeps the zero bytes, which would otherwise end the string.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

} // namespace selvaro::backend
