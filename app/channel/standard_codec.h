#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <optional>

// The binary message codec of the native channel between the application and the host.
//
// A value is a type byte followed by its payload:
//   0 null, 1 true, 2 false, 3 int32 (4 bytes LE), 4 int64 (8 bytes LE),
//   6 float64 (padded to a multiple of 8 from the start of the message, then 8 bytes LE),
//   7 UTF-8 text (size, bytes), 8 byte array (size, bytes), 12 list (size, values),
//   13 map (size, key/value pairs).
// Sizes below 254 take one byte; 254 is followed by a uint16 and 255 by a uint32 (LE).
//
// In Qt terms: null is an invalid QVariant, booleans bool, int32 int, int64 qlonglong, float64
// double, text QString, byte arrays QByteArray, lists QVariantList and maps QVariantMap (our
// maps are keyed by text; a decoded map whose key is not text is malformed).
//
// Decoding never trusts the input: any truncation, unknown type byte, size past the end,
// invalid UTF-8, nesting deeper than kMaxDepth or trailing bytes is reported as an error.
namespace selvaro::channel {

inline constexpr int kMaxDepth = 64;

enum class ValueType : quint8 {
    Null = 0,
    True = 1,
    False = 2,
    Int32 = 3,
    Int64 = 4,
    Float64 = 6,
    String = 7,
    Uint8List = 8,
    List = 12,
    Map = 13,
};

struct MethodCall {
    QString method;
    QVariant argument;
};

struct Reply {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant value;   // Success
    QString code;     // Error
    QString message;  // Error
    QVariant details; // Error

    static Reply success(QVariant value = {});
    static Reply error(QString code, QString message, QVariant details = {});
    static Reply notImplemented();
    bool isSuccess() const { return kind == Kind::Success; }
};

// A reason why bytes could not be decoded; empty when they could.
struct DecodeError {
    QString reason;
    qsizetype offset = 0;
};

// Appends the encoding of value to out. Types outside the list above are written as null.
void writeValue(QByteArray &out, const QVariant &value);
QByteArray encodeValue(const QVariant &value);
QByteArray encodeMethodCall(const MethodCall &call);
// A not-implemented reply is the empty message.
QByteArray encodeReply(const Reply &reply);

std::optional<QVariant> decodeValue(QByteArrayView bytes, DecodeError *error = nullptr);
std::optional<MethodCall> decodeMethodCall(QByteArrayView bytes, DecodeError *error = nullptr);
std::optional<Reply> decodeReply(QByteArrayView bytes, DecodeError *error = nullptr);

} // namespace selvaro::channel
