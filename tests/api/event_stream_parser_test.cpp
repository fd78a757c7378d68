#include "api/event_stream_parser.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
        LineCase{"overlongEncoding", "data: \"\xc0\xaf\"\n", {}, EventStreamParser::Status::InvalidUtf8}),
    [](const auto &info) { return std::string(info.param.name); });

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
