#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace selvaro::backend {

using json = nlohmann::json;

// A refusal that becomes {"error": {"code", "message", "retryAfter"}} with an HTTP status.
struct ApiError : std::runtime_error {
    ApiError(int status, std::string code, std::string message, std::optional<int> retryAfter = {})
        : std::runtime_error(message), status(status), code(std::move(code)),
          message(std::move(message)), retryAfter(retryAfter) {}
    int status;
    std::string code;
    std::string message;
    std::optional<int> retryAfter;
    // A refusal whose bookkeeping (a spent try of a code) must survive the refusal.
    bool keepChanges = false;
};

json errorBody(const ApiError &error);

std::string randomBytes(size_t count);
std::string randomHex(size_t bytes);
std::string randomToken(size_t bytes = 32);   // base64url, no padding
std::string randomDigits(int count);
int randomInt(int low, int high);             // inclusive
std::string newId(const char *prefix = "");    // short unique record id
std::string sha256Hex(const std::string &data);
std::string base64Encode(const std::string &data, bool url = false);
std::optional<std::string> base64Decode(const std::string &text);
std::string hashPassword(const std::string &password, const std::string &salt, int iterations);
bool constantTimeEquals(const std::string &a, const std::string &b);

int64_t nowSeconds();
int64_t nowMillis();
std::string isoTime(int64_t millis);            // 2024-03-05T08:07:00.000Z
std::string isoNow();
std::string dateText(int64_t millis);           // 2024-03-05
std::optional<int64_t> parseIso(const std::string &text);

std::string urlEncode(const std::string &text);
std::string trim(const std::string &text);
// Strict UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool validUtf8(const std::string &text);
// Whether no array or object of the JSON text nests deeper than maxDepth (a check before
// parsing, which would otherwise build the whole tree).
bool jsonDepthWithin(const std::string &text, int maxDepth);
// Length in characters (code points) of valid UTF-8, the way the client counts a text.
size_t codePoints(const std::string &text);
// The text with every byte that is not part of valid UTF-8 written as %XX.
std::string escapeInvalidUtf8(const std::string &text);
// A name: minLength..maxLength characters, at least minLength of them visible (not blanks or
// zero-width marks) and one a letter or digit; no control characters or bidi overrides.
bool plainName(const std::string &name, size_t minLength, size_t maxLength);

// Reading JSON request fields with the checks every action needs. Lengths are in characters.
std::string textField(const json &body, const char *key, size_t minLength, size_t maxLength,
                      const std::string &message);
// textField that also holds to plainName.
std::string nameField(const json &body, const char *key, size_t minLength, size_t maxLength,
                      const std::string &message);
std::optional<std::string> optionalText(const json &body, const char *key);
int64_t intField(const json &body, const char *key, int64_t low, int64_t high,
                 const std::string &message);
double numberField(const json &body, const char *key, double low, double high,
                   const std::string &message);
// An amount in dinars, rounded to thousandths before the range check.
double amountField(const json &body, const char *key, double low, double high,
                   const std::string &message);
std::optional<double> numberValue(const json &value);   // numbers and plain decimal texts
int64_t toMillis(double dinars);
double fromMillis(int64_t millis);

ApiError invalid(const std::string &message);
ApiError notFound(const std::string &message);
ApiError precondition(const std::string &message);

} // namespace selvaro::backend
