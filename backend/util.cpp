#include "util.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

namespace selvaro::backend {

json errorBody(const ApiError &error)
{
    json e = {{"code", error.code}, {"message", error.message}};
    if (error.retryAfter)
        e["retryAfter"] = *error.retryAfter;
    return json{{"error", e}};
}

std::string randomBytes(size_t count)
{
    std::string out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("random source failed");
    return out;
}

std::string randomHex(size_t bytes)
{
    static const char digits[] = "0123456789abcdef";
    const std::string raw = randomBytes(bytes);
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char c : raw) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string randomToken(size_t bytes)
{
    return base64Encode(randomBytes(bytes), true);
}

int randomInt(int low, int high)
{
    const std::string raw = randomBytes(4);
    uint32_t v = 0;
    std::memcpy(&v, raw.data(), 4);
    const uint64_t span = static_cast<uint64_t>(high - low) + 1;
    return low + static_cast<int>(v % span);
}

std::string randomDigits(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<char>('0' + randomInt(0, 9)));
    return out;
}

std::string newId(const char *prefix)
{
    return std::string(prefix) + randomHex(8);
}

std::string sha256Hex(const std::string &data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string base64Encode(const std::string &data, bool url)
{
    static const char std_chars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static const char url_chars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const char *chars = url ? url_chars : std_chars;
    std::string out;
    size_t i = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    for (; i + 2 < data.size(); i += 3) {
        const uint32_t n = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out.push_back(chars[(n >> 18) & 63]);
        out.push_back(chars[(n >> 12) & 63]);
        out.push_back(chars[(n >> 6) & 63]);
        out.push_back(chars[n & 63]);
    }
    if (i < data.size()) {
        uint32_t n = p[i] << 16;
        if (i + 1 < data.size())
            n |= p[i + 1] << 8;
        out.push_back(chars[(n >> 18) & 63]);
        out.push_back(chars[(n >> 12) & 63]);
        if (i + 1 < data.size())
            out.push_back(chars[(n >> 6) & 63]);
        else if (!url)
            out.push_back('=');
        if (!url)
            out.push_back('=');
    }
    return out;
}

std::optional<std::string> base64Decode(const std::string &text)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+' || c == '-') return 62;
        if (c == '/' || c == '_') return 63;
        return -1;
    };
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        if (c == '\n' || c == '\r')
            continue;
        if (padding)
            return std::nullopt;
        const int v = value(c);
        if (v < 0)
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    if (padding > 2)
        return std::nullopt;
    return out;
}

std::string hashPassword(const std::string &password, const std::string &salt, int iterations)
{
    std::string out(32, '\0');
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char *>(salt.data()),
                      static_cast<int>(salt.size()), iterations, EVP_sha256(), 32,
                      reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

bool constantTimeEquals(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

int64_t nowMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t nowSeconds()
{
    return nowMillis() / 1000;
}

std::string isoTime(int64_t millis)
{
    const time_t secs = static_cast<time_t>(millis / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(millis % 1000));
    return buf;
}

std::string isoNow()
{
    return isoTime(nowMillis());
}

std::string dateText(int64_t millis)
{
    return isoTime(millis).substr(0, 10);
}

std::optional<int64_t> parseIso(const std::string &text)
{
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s) < 3)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return static_cast<int64_t>(timegm(&tm)) * 1000;
}

std::string urlEncode(const std::string &text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

std::string trim(const std::string &text)
{
    const char *ws = " \t\r\n\v\f";
    const size_t b = text.find_first_not_of(ws);
    if (b == std::string::npos)
        return {};
    const size_t e = text.find_last_not_of(ws);
    return text.substr(b, e - b + 1);
}

bool validUtf8(const std::string &text)
{
    size_t i = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    while (i < text.size()) {
        const unsigned char c = p[i];
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (size_t k = 1; k < n; ++k) {
            if ((p[i + k] >> 6) != 2)
                return false;
        }
        i += n;
    }
    return true;
}

ApiError invalid(const std::string &message)
{
    return ApiError(400, "invalid-argument", message);
}

ApiError notFound(const std::string &message)
{
    return ApiError(404, "not-found", message);
}

ApiError precondition(const std::string &message)
{
    return ApiError(409, "failed-precondition", message);
}

std::string textField(const json &body, const char *key, size_t minLength, size_t maxLength,
                      const std::string &message)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        throw invalid(message);
    const std::string value = trim(it->get<std::string>());
    if (value.size() < minLength || value.size() > maxLength)
        throw invalid(message);
    return value;
}

std::optional<std::string> optionalText(const json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return trim(it->get<std::string>());
}

std::optional<double> numberValue(const json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        const std::string t = trim(value.get<std::string>());
        if (t.empty())
            return std::nullopt;
        char *end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        if (end && *end == '\0' && std::isfinite(v))
            return v;
    }
    return std::nullopt;
}

int64_t intField(const json &body, const char *key, int64_t low, int64_t high,
                 const std::string &message)
{
    const auto it = body.find(key);
    if (it == body.end())
        throw invalid(message);
    std::optional<double> v = numberValue(*it);
    if (!v || std::floor(*v) != *v || *v < static_cast<double>(low) || *v > static_cast<double>(high))
        throw invalid(message);
    return static_cast<int64_t>(*v);
}

double numberField(const json &body, const char *key, double low, double high,
                   const std::string &message)
{
    const auto it = body.find(key);
    if (it == body.end())
        throw invalid(message);
    std::optional<double> v = numberValue(*it);
    if (!v || *v < low || *v > high)
        throw invalid(message);
    return *v;
}

int64_t toMillis(double dinars)
{
    return static_cast<int64_t>(std::llround(dinars * 1000.0));
}

double fromMillis(int64_t millis)
{
    return static_cast<double>(millis) / 1000.0;
}

} // namespace selvaro::backend
