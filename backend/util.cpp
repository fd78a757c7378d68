#include "util.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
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
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                  reinterpret_cast<const unsigned char *>(data.data()),
                                  static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(n));
    if (url) {
        while (!out.empty() && out.back() == '=')
            out.pop_back();
        std::replace(out.begin(), out.end(), '+', '-');
        std::replace(out.begin(), out.end(), '/', '_');
    }
    return out;
}

std::optional<std::string> base64Decode(const std::string &text)
{
    // Standard or URL-safe alphabet, padded or not; line breaks are ignored.
    std::string clean;
    clean.reserve(text.size() + 3);
    for (char c : text) {
        if (c != '\n' && c != '\r')
            clean.push_back(c == '-' ? '+' : c == '_' ? '/' : c);
    }
    const size_t eq = clean.find('=');
    size_t padding = eq == std::string::npos ? 0 : clean.size() - eq;
    if (padding > 2 || (eq != std::string::npos && clean.find_first_not_of('=', eq) != std::string::npos))
        return std::nullopt;
    if (padding == 0) {
        if (clean.size() % 4 == 1)
            return std::nullopt;
        padding = (4 - clean.size() % 4) % 4;
        clean.append(padding, '=');
    }
    if (clean.size() % 4 != 0)
        return std::nullopt;
    std::string out(clean.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                  reinterpret_cast<const unsigned char *>(clean.data()),
                                  static_cast<int>(clean.size()));
    if (n < 0 || static_cast<size_t>(n) < padding)
        return std::nullopt;
    out.resize(static_cast<size_t>(n) - padding);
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
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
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

namespace {

// Decodes the code point at text[i] of valid UTF-8 and moves i past it; -1 for a malformed
// sequence (a stray continuation byte, a truncated sequence, an overlong form, a surrogate or
// a value past U+10FFFF), after which i has moved by one byte.
int32_t nextCodePoint(const std::string &text, size_t &i)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t size = text.size();
    const unsigned char c = p[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    size_t n = 0;
    int32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF;   // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
        if (c == 0xE0)
            low = 0xA0;     // overlong below U+0800
        else if (c == 0xED)
            high = 0x9F;    // U+D800..U+DFFF are surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
        if (c == 0xF0)
            low = 0x90;     // overlong below U+10000
        else if (c == 0xF4)
            high = 0x8F;    // past U+10FFFF
    } else {
        ++i;
        return -1;
    }
    if (i + n > size || p[i + 1] < low || p[i + 1] > high) {
        ++i;
        return -1;
    }
    for (size_t k = 1; k < n; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    i += n;
    return cp;
}

bool invisible(int32_t cp)
{
    return cp == 0x00AD || cp == 0x034F || cp == 0x061C || cp == 0x115F || cp == 0x1160
        || cp == 0x17B4 || cp == 0x17B5 || cp == 0x180E || (cp >= 0x200B && cp <= 0x200F)
        || (cp >= 0x2060 && cp <= 0x206F) || cp == 0x3164 || (cp >= 0xFE00 && cp <= 0xFE0F)
        || cp == 0xFEFF || cp == 0xFFA0;
}

bool blank(int32_t cp)
{
    return cp == ' ' || cp == 0x00A0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A)
        || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Controls, and the line and paragraph separators, which break a name across lines as a
// control does.
bool control(int32_t cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

// Embeddings, overrides and isolates, and the marks that steer the direction of the text
// around them (the Arabic letter mark, left-to-right and right-to-left marks).
bool bidiControl(int32_t cp)
{
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E)
        || (cp >= 0x2066 && cp <= 0x2069);
}

// Marks that only sit on a letter (harakat, shadda, Quranic marks, Latin accents) and the
// tatweel, which only stretches the letters beside it: none of them is a letter of its own.
bool markOrStretch(int32_t cp)
{
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x0483 && cp <= 0x0489)
        || (cp >= 0x0591 && cp <= 0x05C7) || (cp >= 0x0610 && cp <= 0x061A) || cp == 0x0640
        || (cp >= 0x064B && cp <= 0x065F) || cp == 0x0670 || (cp >= 0x06D6 && cp <= 0x06ED)
        || (cp >= 0x08D3 && cp <= 0x08FF) || (cp >= 0x1AB0 && cp <= 0x1AFF)
        || (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF)
        || (cp >= 0xFE20 && cp <= 0xFE2F);
}

// Letters and digits of any script, roughly: ASCII ones, and the blocks of letters past Latin-1
// up to the general punctuation, the Arabic presentation forms and the scripts past U+3040.
bool letterLike(int32_t cp)
{
    if (cp < 0x80)
        return std::isalnum(cp) != 0;
    if (markOrStretch(cp))
        return false;
    return (cp >= 0xC0 && cp < 0x2000 && cp != 0xD7 && cp != 0xF7 && cp != 0x060C && cp != 0x061B
            && cp != 0x061F && cp != 0x066A && cp != 0x066B && cp != 0x066C && cp != 0x06D4)
        || (cp >= 0x3040 && cp < 0xFB50) || (cp >= 0xFB50 && cp <= 0xFDFF && !invisible(cp))
        || (cp >= 0xFE70 && cp <= 0xFEFC) || cp >= 0x10000;
}

} // namespace

bool validUtf8(const std::string &text)
{
    for (size_t i = 0; i < text.size();) {
        if (nextCodePoint(text, i) < 0)
            return false;
    }
    return true;
}

bool jsonDepthWithin(const std::string &text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

size_t codePoints(const std::string &text)
{
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string escapeInvalidUtf8(const std::string &text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        if (nextCodePoint(text, i) >= 0) {
            out.append(text, at, i - at);
        } else {
            const auto byte = static_cast<unsigned char>(text[at]);
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 15]);
        }
    }
    return out;
}

bool plainName(const std::string &name, size_t minLength, size_t maxLength)
{
    size_t visible = 0, letters = 0, length = 0;
    for (size_t i = 0; i < name.size();) {
        const int32_t cp = nextCodePoint(name, i);
        ++length;
        if (cp < 0 || control(cp) || bidiControl(cp))
            return false;
        if (blank(cp) || invisible(cp))
            continue;
        ++visible;
        letters += letterLike(cp);
    }
    return length <= maxLength && visible >= std::max<size_t>(minLength, 1) && letters > 0;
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
    const size_t length = codePoints(value);
    if (length < minLength || length > maxLength)
        throw invalid(message);
    return value;
}

std::string nameField(const json &body, const char *key, size_t minLength, size_t maxLength,
                      const std::string &message)
{
    const std::string value = textField(body, key, minLength, maxLength, message);
    if (!plainName(value, minLength, maxLength))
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
    if (value.is_number()) {
        const double v = value.get<double>();
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    if (value.is_string()) {
        // A number written as text is a plain decimal: an optional minus, digits and at most one
        // point; no blanks, signs, exponents, hexadecimal or infinities.
        const std::string &t = value.get_ref<const std::string &>();
        size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
        size_t digits = 0;
        bool point = false;
        for (; i < t.size(); ++i) {
            if (t[i] >= '0' && t[i] <= '9')
                ++digits;
            else if (t[i] == '.' && !point)
                point = true;
            else
                return std::nullopt;
        }
        if (digits == 0 || digits > 30)
            return std::nullopt;
        const double v = std::strtod(t.c_str(), nullptr);
        if (std::isfinite(v))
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
    return *v == 0 ? 0.0 : *v;   // never a negative zero
}

double amountField(const json &body, const char *key, double low, double high,
                   const std::string &message)
{
    const auto it = body.find(key);
    if (it == body.end())
        throw invalid(message);
    const std::optional<double> v = numberValue(*it);
    if (!v || std::fabs(*v) > 1e12)
        throw invalid(message);
    const double rounded = fromMillis(toMillis(*v));
    if (rounded < low || rounded > high)
        throw invalid(message);
    return rounded == 0 ? 0.0 : rounded;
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
