#include "api/event_stream_parser.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

using namespace selvaro::api;
using namespace Qt::StringLiterals;

namespace {

struct Parsed {
    QStringList records; // "name=<compact JSON of the data>"
    EventStreamParser::Status status = EventStreamParser::Status::Ok;
};

QString describe(const QJsonValue &value)
{
    // The data wrapped in an array, so scalars print too.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// Feeds body in pieces of at most `piece` bytes (0: in one go), then ends it.
Parsed parse(QByteArrayView body, qsizetype piece = 0)
{
    Parsed out;
    EventStreamParser parser;
    const auto sink = [&](EventRecord &&r) { out.records.append(r.event + u"="_s + describe(r.data)); };
    if (piece <= 0)
        piece = qMax<qsizetype>(1, body.size());
    for (qsizetype at = 0; at < body.size() && out.status == EventStreamParser::Status::Ok; at += piece)
        out.status = parser.feed(body.sliced(at, qMin(piece, body.size() - at)), sink);
    if (out.status == EventStreamParser::Status::Ok)
        out.status = parser.finish(sink);
    return out;
}

struct LineCase {
    const char *name;
    QByteArray body;
    QStringList records;
    EventStreamParser::Status status = EventStreamParser::Status::Ok;
};

class LineRules : public ::testing::TestWithParam<LineCase> {};

} // namespace

TEST_P(LineRules, HoldForEveryWayTheBytesAreCut)
{
    const LineCase &c = GetParam();
    // Whole, byte by byte, and in odd pieces: a line end, a CR LF pair or a UTF-8 sequence may
    // be cut anywhere.
    for (qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7)}) {
        const Parsed p = parse(c.body, piece);
        EXPECT_EQ(p.status, c.status) << "piece " << piece;
        if (c.status == EventStreamParser::Status::Ok) {
            EXPECT_EQ(p.records, c.records) << "piece " << piece;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stream, LineRules,
    ::testing::Values(
        LineCase{"heartbeat", "event: heartbeat\ndata: {}\n\n", {u"heartbeat=[{}]"_s}},
        LineCase{"dataWithoutName", "data: {\"resource\":\"orders\"}\n\n",
                 {u"message=[{\"resource\":\"orders\"}]"_s}},
        LineCase{"blankLineBetweenNameAndData", "event: invalidate\n\ndata: {\"resource\":\"inventory\"}\n",
                 {u"invalidate=[{\"resource\":\"inventory\"}]"_s}},
        LineCase{"nameWithoutSpaceIsIgnored", "event:rotate\ndata: {}\n", {u"message=[{}]"_s}},
        LineCase{"dataWithoutSpaceIsIgnored", "event: locked\ndata:{}\ndata: 1\n", {u"locked=[1]"_s}},
        LineCase{"nameFallsBackAfterData", "event: rotate\ndata: {}\ndata: {}\n",
                 {u"rotate=[{}]"_s, u"message=[{}]"_s}},
        LineCase{"multiLineDataIsNotJoined", "event: heartbeat\ndata: 1\ndata: 2\n",
                 {u"heartbeat=[1]"_s, u"message=[2]"_s}},
        LineCase{"otherFieldsIgnored", ": comment\nid: 7\nretry: 100\nevent: heartbeat\ndata: null\n",
                 {u"heartbeat=[null]"_s}},
        LineCase{"crAndCrLfEndLines", "event: a\rdata: \"x\"\r\nevent: b\r\rdata: true\r",
                 {u"a=[\"x\"]"_s, u"b=[true]"_s}},
        LineCase{"lastLineWithoutLineEnd", "event: heartbeat\ndata: [1,2]", {u"heartbeat=[[1,2]]"_s}},
        LineCase{"arabicText", "event: invalidate\ndata: {\"t\":\"\xd8\xb7\xd9\x84\xd8\xa8\"}\n",
                 {u"invalidate=[{\"t\":\"طلب\"}]"_s}},
        LineCase{"nameKeepsItsText", "event: heartbeat \ndata: 0\n", {u"heartbeat =[0]"_s}},
        LineCase{"invalidJsonOnDataLine", "event: heartbeat\ndata: {\n",
                 {}, EventStreamParser::Status::InvalidJson},
        LineCase{"twoValuesOnOneDataLine", "data: 1, 2\n", {}, EventStreamParser::Status::InvalidJson},
        LineCase{"bracketsCannotEscape", "data: 1],[2\n", {}, EventStreamParser::Status::InvalidJson},
        LineCase{"invalidUtf8InIgnoredLine", ": \xff\ndata: {}\n", {}, EventStreamParser::Status::InvalidUtf8},
        LineCase{"sequenceCutByLineEnd", "data: \"\xe2\n\x82\xac\"\n", {}, EventStreamParser::Status::InvalidUtf8},
        LineCase{"truncatedAtTheEnd", "data: 1\n:\xd8", {}, EventStreamParser::Status::InvalidUtf8},
        LineCase{"overlongEncoding", "data: \"\xc0\xaf\"\n", {}, EventStreamParser::Status::InvalidUtf8},
        LineCase{"overlongThreeBytes", "data: \"\xe0\x80\xaf\"\n", {}, EventStreamParser::Status::InvalidUtf8},
        LineCase{"encodedSurrogate", "data: \"\xed\xa0\x80\"\n", {}, EventStreamParser::Status::InvalidUtf8},
        LineCase{"aboveTheLastCodePoint", "data: \"\xf4\x90\x80\x80\"\n", {}, EventStreamParser::Status::InvalidUtf8},
        LineCase{"fourByteCharacter", "data: \"\xf0\x9f\x92\x8a\"\n", {u"message=[\"\U0001F48A\"]"_s}},
        LineCase{"byteOrderMarkIsACharacter", ": \xef\xbb\xbf\ndata: 1\n", {u"message=[1]"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

// Any code point up to 0x1FFFFF in `length` bytes of UTF-8 form, also the forms UTF-8 forbids
// (surrogates, overlong, above U+10FFFF).
QByteArray rawUtf8(quint32 cp, int length)
{
    if (length == 1)
        return QByteArray(1, char(cp & 0x7f));
    static const unsigned char leads[] = {0, 0, 0xc0, 0xe0, 0xf0};
    QByteArray out(length, '\0');
    for (int i = length - 1; i > 0; --i, cp >>= 6)
        out[i] = char(0x80 | (cp & 0x3f));
    out[0] = char(leads[length] | cp);
    return out;
}

// The parser checks UTF-8 itself; it must say "invalid" exactly where Qt's strict decoder
// does. Lines of a few characters around every boundary of the encoding, some written
// overlong, some with a byte changed or cut off.
TEST(EventStreamParser, Utf8VerdictMatchesQtsDecoder)
{
    static const quint32 edges[] = {0x0,    0x7f,   0x80,   0x7ff,   0x800,    0xd7ff,   0xd800,
                                    0xdfff, 0xe000, 0xfeff, 0xfffe,  0xffff,   0x10000,  0x10ffff,
                                    0x110000, 0x1fffff};
    quint32 seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    int invalid = 0;
    const int rounds = 20000;
    for (int round = 0; round < rounds; ++round) {
        QByteArray bytes;
        for (int c = 1 + int(next() % 3); c > 0; --c) {
            const quint32 cp = qMin<quint32>(0x1fffff, edges[next() % std::size(edges)] + next() % 3);
            const int shortest = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
            bytes += rawUtf8(cp, next() % 8 == 0 ? qMin(4, shortest + 1) : shortest);
        }
        if (next() % 6 == 0)
            bytes[next() % bytes.size()] = char(0x80 + next() % 0x80);
        if (next() % 8 == 0)
            bytes.chop(1);
        bytes.replace('\n', 'n').replace('\r', 'r');
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        const QString decoded = decoder.decode(bytes);
        const bool qtSaysValid = !decoder.hasError();
        invalid += qtSaysValid ? 0 : 1;
        const Parsed p = parse(QByteArray(": " + bytes + "\n"));
        ASSERT_EQ(p.status == EventStreamParser::Status::Ok, qtSaysValid) << bytes.toHex(' ').constData();
    }
    EXPECT_GT(invalid, rounds / 5); // both verdicts were tried often
    EXPECT_LT(invalid, rounds * 4 / 5);
}

// More names and data texts than the parser keeps for reuse, each used again after others
// have pushed it out: every record still carries its own name and value.
TEST(EventStreamParser, NamesAndValuesStayRightPastWhatIsKeptForReuse)
{
    QByteArray body;
    QStringList expected;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 40; ++i) {
            const QByteArray n = QByteArray::number(i);
            body += "event: e" + n + "\ndata: {\"resource\":\"r" + n + "\"}\n";
            expected.append(u"e%1=[{\"resource\":\"r%1\"}]"_s.arg(i));
            body += "event: heartbeat\ndata: {\"resource\":\"r" + QByteArray::number(39 - i) + "\"}\n";
            expected.append(u"heartbeat=[{\"resource\":\"r%1\"}]"_s.arg(39 - i));
        }
    }
    for (qsizetype piece : {qsizetype(0), qsizetype(5)})
        EXPECT_EQ(parse(body, piece).records, expected) << piece;
}

// A delivered value is the listener's own: changing it leaves later records of the same text
// as sent.
TEST(EventStreamParser, ChangingADeliveredValueLeavesTheNextOneAlone)
{
    EventStreamParser parser;
    QList<QJsonValue> values;
    const auto sink = [&](EventRecord &&r) {
        QJsonObject changed = r.data.toObject();
        values.append(r.data);
        changed.insert(u"resource"_s, u"changed"_s);
        r.data = changed;
    };
    parser.feed("data: {\"resource\":\"orders\"}\ndata: {\"resource\":\"orders\"}\n", sink);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values.at(1).toObject().value(u"resource"_s).toString(), u"orders"_s);
}

// Lines of every length from 0 to 200 bytes, so that line ends fall on every place of the
// 64-byte blocks the parser scans, with LF, CR LF and CR ends and blank lines, whole and in
// uneven pieces.
TEST(EventStreamParser, LineEndsAnywhereInALongBody)
{
    QByteArray body;
    QStringList expected;
    static const char *const ends[] = {"\n", "\r\n", "\r"};
    for (int length = 0; length <= 200; ++length) {
        const QByteArray text(length, 'x');
        body += "event: e" + QByteArray::number(length % 3) + ends[length % 3];
        body += ": filler" + QByteArray(length % 7, '-') + ends[(length + 1) % 3];
        if (length % 4 == 0)
            body += "\n"; // a blank line between the name and the data
        body += "data: \"" + text + "\"" + ends[(length + 2) % 3];
        body += "\n"; // the blank line that closes each event
        expected.append(u"e%1=[\"%2\"]"_s.arg(length % 3).arg(QString::fromLatin1(text)));
    }
    for (qsizetype piece : {qsizetype(0), qsizetype(63), qsizetype(64), qsizetype(65), qsizetype(1000)})
        EXPECT_EQ(parse(body, piece).records, expected) << piece;
}

TEST(EventStreamParser, RecordsBeforeABrokenLineAreDelivered)
{
    const Parsed p = parse("event: heartbeat\ndata: {}\ndata: nope\nevent: heartbeat\ndata: {}\n");
    EXPECT_EQ(p.status, EventStreamParser::Status::InvalidJson);
    EXPECT_EQ(p.records, QStringList{u"heartbeat=[{}]"_s});
}

TEST(EventStreamParser, ALineWithoutEndIsCutOffAtTheCap)
{
    const QByteArray longest = QByteArray("data: \"") + QByteArray(EventStreamParser::kMaxLineBytes - 8, 'x') + QByteArray("\"");
    ASSERT_EQ(longest.size(), EventStreamParser::kMaxLineBytes);
    for (qsizetype piece : {qsizetype(0), qsizetype(4096)}) {
        const Parsed fits = parse(QByteArray("event: big\n" + longest + "\n"), piece);
        EXPECT_EQ(fits.status, EventStreamParser::Status::Ok) << piece;
        EXPECT_EQ(fits.records.size(), 1) << piece;

        const Parsed tooLong = parse(QByteArray("event: heartbeat\ndata: {}\n" + longest + "x\n"), piece);
        EXPECT_EQ(tooLong.status, EventStreamParser::Status::LineTooLong) << piece;
        EXPECT_EQ(tooLong.records, QStringList{u"heartbeat=[{}]"_s}) << piece;
    }
}
