/*
 * Checks the message codec in both directions: values, calls and replies are encoded and decoded
 * again, and chosen encodings are compared byte for byte. Most checks run from tables in which a
 * row names a value with its encoded size, or a broken input with the reason it must be refused
 * for. Encoded values begin with a type byte; text, byte arrays, lists and maps follow it with a
 * size and then their content. Broken input must give an empty result with a reason and an offset
 * within the input.
 */
#include "channel/standard_codec.h"

#include <gtest/gtest.h>

#include <QVariantList>
#include <QPoint>
#include <QVariantMap>

#include <limits>

using namespace selvaro::channel;

namespace {

// Takes ints so that values such as 0xff can be listed without a narrowing error; the cast to char
// keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Booleans encode to one byte each, so the content of a list of n takes exactly n bytes and the
// size field can be checked exactly.
QVariantList listOf(int n)
{
    QVariantList list;
    for (int i = 0; i < n; ++i)
        list.append(i % 2 == 0);
    return list;
}

struct RoundTrip {
    const char *name;
    QVariant value;
    qsizetype encodedSize; // -1: not checked
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

} // namespace

TEST_P(CodecRoundTrip, DecodesWhatItEncodes)
{
    const RoundTrip &c = GetParam();
    const QByteArray encoded = encodeValue(c.value);
    if (c.encodedSize >= 0) {
        EXPECT_EQ(encoded.size(), c.encodedSize);
    }
    DecodeError error;
    const std::optional<QVariant> decoded = decodeValue(encoded, &error);
    ASSERT_TRUE(decoded.has_value()) << error.reason.toStdString();
    // Compared separately because QVariant equality converts between number types: an int that
    // came back as a 64-bit integer would still compare equal.
    EXPECT_EQ(decoded->typeId(), c.value.typeId());
    EXPECT_EQ(*decoded, c.value);
}

// Sizes are written as type byte + size field + content. The size field takes 1 byte up to 253, 3
// bytes up to 65535 and 5 bytes beyond, and the rows sit on both sides of these borders. A double
// takes 16 bytes when it stands alone: the type byte, 7 bytes of padding up to offset 8, and 8
// bytes of value.
INSTANTIATE_TEST_SUITE_P(
    Values, CodecRoundTrip,
    ::testing::Values(
        RoundTrip{"null", QVariant(), 1}, RoundTrip{"true", true, 1},
        RoundTrip{"false", false, 1}, RoundTrip{"int32_min", std::numeric_limits<int>::min(), 5},
        RoundTrip{"int32_max", std::numeric_limits<int>::max(), 5},
        RoundTrip{"int64", qlonglong(1) << 40, 9},
        RoundTrip{"int64_min", std::numeric_limits<qlonglong>::min(), 9},
        RoundTrip{"float_aligned", 3.25, 16}, RoundTrip{"float_nan_free", -0.0, 16},
        RoundTrip{"empty_text", QString(), 2},
        RoundTrip{"arabic_text", QStringLiteral("سلفارو للصيدلي"), -1},
        RoundTrip{"text_253", QString(253, u'a'), 1 + 1 + 253},
        RoundTrip{"text_254", QString(254, u'a'), 1 + 3 + 254},
        RoundTrip{"text_65535", QString(65535, u'a'), 1 + 3 + 65535},
        RoundTrip{"text_65536", QString(65536, u'a'), 1 + 5 + 65536},
        RoundTrip{"bytes_253", QByteArray(253, '\xff'), 1 + 1 + 253},
        RoundTrip{"bytes_254", QByteArray(254, '\0'), 1 + 3 + 254},
        RoundTrip{"bytes_65535", QByteArray(65535, 'x'), 1 + 3 + 65535},
        RoundTrip{"bytes_65536", QByteArray(65536, 'x'), 1 + 5 + 65536},
        RoundTrip{"list_253", listOf(253), 1 + 1 + 253},
        RoundTrip{"list_254", listOf(254), 1 + 3 + 254},
        RoundTrip{"list_65536", listOf(65536), 1 + 5 + 65536},
        RoundTrip{"nested", QVariantMap{{QStringLiteral("code"), QStringLiteral("ok")},
                                        {QStringLiteral("n"), 7},
                                        {QStringLiteral("list"), QVariantList{1.5, QVariant(), QByteArray("\x01")}},
                                        {QStringLiteral("m"), QVariantMap{{QStringLiteral("k"), false}}}},
                  -1}),
    [](const ::testing::TestParamInfo<RoundTrip> &info) { return std::string(info.param.name); });

// In the padded example the name uses offsets 0 to 2 and the type byte 6 offset 3, so four zero
// bytes follow before the number starts at offset 8. Padding thus depends on what comes before the
// value: the same double encoded alone would get seven.
TEST(StandardCodec, WritesTheWireFormatByteForByte)
{
    // A method call: the name as a text value, then the argument.
    EXPECT_EQ(encodeMethodCall({QStringLiteral("read"), QVariant()}),
              bytes({7, 4, 'r', 'e', 'a', 'd', 0}));
    // float64 is padded to a multiple of 8 from the start of the whole message.
    EXPECT_EQ(encodeMethodCall({QStringLiteral("a"), 1.0}),
              bytes({7, 1, 'a', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}));
    // Sizes: 254 is followed by a uint16, 255 by a uint32, little endian.
    EXPECT_EQ(encodeValue(QByteArray(300, 'z')).left(4), bytes({8, 254, 0x2c, 0x01}));
    // 65536 is 0x00010000, written low byte first as 0, 0, 1, 0. It is the smallest size that
    // needs the four-byte form.
    EXPECT_EQ(encodeValue(QByteArray(65536, 'z')).left(6), bytes({8, 255, 0, 0, 1, 0}));
    // A reply starts with an envelope byte, 0 for success and 1 for error. An error then carries
    // code, message and details, and the closing 0 in the next check is the null details.
    EXPECT_EQ(encodeReply(Reply::success(QStringLiteral("x"))), bytes({0, 7, 1, 'x'}));
    EXPECT_EQ(encodeReply(Reply::error(QStringLiteral("vault"), QStringLiteral("m"))),
              bytes({1, 7, 5, 'v', 'a', 'u', 'l', 't', 7, 1, 'm', 0}));
    // NotImplemented has no envelope at all: it is the empty message, so decodeReply must accept
    // empty input where decodeValue rejects it.
    EXPECT_TRUE(encodeReply(Reply::notImplemented()).isEmpty());
    // Values outside the wire's types travel as null rather than as garbage.
    EXPECT_EQ(encodeValue(QVariant::fromValue(QPoint(1, 2))), bytes({0}));
}

TEST(StandardCodec, RoundTripsCallsAndReplies)
{
    const QByteArray call = encodeMethodCall({QStringLiteral("write"), QStringLiteral("tök")});
    const std::optional<MethodCall> decoded = decodeMethodCall(call);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->method, u"write");
    EXPECT_EQ(decoded->argument.toString(), u"tök");

    const std::optional<Reply> error = decodeReply(
        encodeReply(Reply::error(QStringLiteral("vault"), QStringLiteral("Invalid session token"))));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, Reply::Kind::Error);
    EXPECT_EQ(error->code, u"vault");
    EXPECT_EQ(error->message, u"Invalid session token");
    EXPECT_TRUE(error->details.isNull());

    const std::optional<Reply> none = decodeReply(QByteArray());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->kind, Reply::Kind::NotImplemented);
}

namespace {

// Selects the decode function for a row. Being scoped, its Reply does not clash with the channel's
// Reply type.
enum class Decoder { Value, Call, Reply };

// The reason is compared as a whole string, so rewording an error in the codec means changing the
// rows here.
struct Malformed {
    const char *name;
    Decoder decoder;
    QByteArray input;
    const char *reason;
};

class CodecMalformed : public ::testing::TestWithParam<Malformed> {};

} // namespace

TEST_P(CodecMalformed, IsAnErrorNotACrash)
{
    const Malformed &c = GetParam();
    DecodeError error;
    // Starts as true so that a row whose decoder matched no case would fail the test rather than
    // pass unnoticed.
    bool ok = true;
    switch (c.decoder) {
    case Decoder::Value:
        ok = decodeValue(c.input, &error).has_value();
        break;
    case Decoder::Call:
        ok = decodeMethodCall(c.input, &error).has_value();
        break;
    case Decoder::Reply:
        ok = decodeReply(c.input, &error).has_value();
        break;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.reason.toStdString(), c.reason);
    // The offset may equal the input size, as when the message ends where another byte was needed;
    // for empty input that leaves only 0.
    EXPECT_LE(error.offset, c.input.size());
}

// Sizes that exceed the input must be refused by comparison with what remains: list_huge_size
// announces 0x7fffffff elements and supplies none. In list_short the first element is a complete
// null, and the second has a text type byte but no size. In too_deep every two bytes read as a
// list of 12 whose first element is the next list, so 200 bytes nest up to 100 levels.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CodecMalformed,
    ::testing::Values(
        Malformed{"empty_value", Decoder::Value, QByteArray(), "truncated message"},
        Malformed{"unknown_type", Decoder::Value, bytes({5}), "unknown value type"},
        Malformed{"unknown_type_99", Decoder::Value, bytes({99}), "unknown value type"},
        Malformed{"int32_short", Decoder::Value, bytes({3, 1, 2}), "truncated number"},
        Malformed{"int64_short", Decoder::Value, bytes({4, 1, 2, 3, 4, 5, 6, 7}), "truncated number"},
        Malformed{"float_no_padding", Decoder::Value, bytes({6, 0, 0}), "truncated padding"},
        Malformed{"float_short", Decoder::Value, bytes({6, 0, 0, 0, 0, 0, 0, 0, 1}), "truncated number"},
        Malformed{"size16_truncated", Decoder::Value, bytes({7, 254, 1}), "truncated size"},
        Malformed{"size32_truncated", Decoder::Value, bytes({8, 255, 1, 0, 0}), "truncated size"},
        Malformed{"size_missing", Decoder::Value, bytes({7}), "truncated message"},
        Malformed{"text_past_end", Decoder::Value, bytes({7, 5, 'a', 'b'}), "size past the end of the message"},
        Malformed{"bytes_past_end_32", Decoder::Value, bytes({8, 255, 0xff, 0xff, 0xff, 0xff, 1}),
                  "size past the end of the message"},
        Malformed{"list_huge_size", Decoder::Value, bytes({12, 255, 0xff, 0xff, 0xff, 0x7f}),
                  "list size past the end of the message"},
        Malformed{"list_short", Decoder::Value, bytes({12, 2, 0, 7}), "truncated message"},
        Malformed{"map_huge_size", Decoder::Value, bytes({13, 255, 0, 0, 0, 1}),
                  "map size past the end of the message"},
        Malformed{"map_int_key", Decoder::Value, bytes({13, 1, 3, 1, 0, 0, 0, 0}), "map key is not text"},
        Malformed{"map_missing_value", Decoder::Value, bytes({13, 1, 7, 1, 'k'}), "truncated message"},
        Malformed{"invalid_utf8", Decoder::Value, bytes({7, 2, 0xc3, 0x28}), "text is not valid UTF-8"},
        Malformed{"overlong_utf8", Decoder::Value, bytes({7, 2, 0xc0, 0xaf}), "text is not valid UTF-8"},
        Malformed{"lone_surrogate", Decoder::Value, bytes({7, 3, 0xed, 0xa0, 0x80}), "text is not valid UTF-8"},
        Malformed{"trailing_bytes", Decoder::Value, bytes({0, 0}), "trailing bytes after the message"},
        Malformed{"too_deep", Decoder::Value, QByteArray(200, char(12)) + QByteArray(1, 0),
                  "values nested too deeply"},
        Malformed{"call_name_not_text", Decoder::Call, bytes({3, 1, 0, 0, 0, 0}), "method name is not text"},
        Malformed{"call_no_argument", Decoder::Call, bytes({7, 1, 'x'}), "truncated message"},
        Malformed{"call_trailing", Decoder::Call, bytes({7, 1, 'x', 0, 0}), "trailing bytes after the message"},
        Malformed{"call_bad_name_utf8", Decoder::Call, bytes({7, 1, 0xff, 0}), "text is not valid UTF-8"},
        Malformed{"reply_unknown_envelope", Decoder::Reply, bytes({2, 0}), "unknown reply envelope"},
        Malformed{"reply_success_empty", Decoder::Reply, bytes({0}), "truncated message"},
        Malformed{"reply_error_code_not_text", Decoder::Reply, bytes({1, 0, 0, 0}), "error code is not text"},
        Malformed{"reply_error_message_not_text", Decoder::Reply, bytes({1, 7, 1, 'c', 1, 0}),
                  "error message is not text"},
        Malformed{"reply_error_no_details", Decoder::Reply, bytes({1, 7, 1, 'c', 7, 1, 'm'}),
                  "truncated message"}),
    [](const ::testing::TestParamInfo<Malformed> &info) { return std::string(info.param.name); });

TEST(StandardCodec, EveryPrefixOfAValidMessageIsRejectedCleanly)
{
    // Mixes the size forms in one message: short names, 300 bytes with a two-byte size, and 70000
    // characters with a four-byte size, besides a padded double. The cuts below therefore fall
    // inside each kind of field.
    const QByteArray full = encodeMethodCall(
        {QStringLiteral("pickProductImage"),
         QVariantMap{{QStringLiteral("bytes"), QByteArray(300, 'q')},
                     {QStringLiteral("name"), QStringLiteral("صورة.jpg")},
                     {QStringLiteral("size"), 1.5},
                     {QStringLiteral("list"), QVariantList{1, qlonglong(1) << 33, QString(70000, u'x')}}}});
    // Without this, a message that never decodes would let the loop below pass for the wrong
    // reason.
    ASSERT_TRUE(decodeMethodCall(full));
    // Stops one short of the full length. A prefix can never be a complete call, because the map
    // announces its entry count before its entries. Zero is included: an empty call is an error,
    // unlike an empty reply.
    for (qsizetype n = 0; n < full.size(); ++n)
        EXPECT_FALSE(decodeMethodCall(QByteArrayView(full).first(n))) << "prefix " << n;
}
