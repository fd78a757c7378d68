// The pure rules of the workspace: merging by id, folding notifications per order, the
// resources a change re-reads, the names shared with the back end and the host, and the JSON
// field readers.
#include "common/json_fields.h"
#include "common/alert_tone.h"
#include "common/timings.h"
#include "workspace/pharmacy_workspace.h"
#include "workspace/workspace_names.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace selvaro::workspace;
using Rows = PharmacyWorkspace::Rows;

namespace {

QJsonObject row(const QString &id, const QString &tag)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("tag"), tag}};
}

// "a:1 b:2" -> rows with ids and tags.
Rows rows(const QString &layout)
{
    Rows out;
    for (const QString &item : layout.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u':');
        out.append(row(parts[0], parts.value(1)));
    }
    return out;
}

QString show(const Rows &list)
{
    QStringList parts;
    for (const QJsonObject &r : list)
        parts.append(r.value(u"id").toString() + u':' + r.value(u"tag").toString());
    return parts.join(u' ');
}

} // namespace

struct MergeCase {
    const char *name;
    const char *base;
    const char *extra;
    const char *expected;
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, KeepsFirstPositionWithLatestContent)
{
    const MergeCase &c = GetParam();
    EXPECT_EQ(show(PharmacyWorkspace::merge(rows(QString::fromUtf8(c.base)), rows(QString::fromUtf8(c.extra)))),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeTest, ::testing::Values(
    MergeCase{"empty", "", "", ""},
    MergeCase{"duplicateInBase", "a:1 b:1 a:2", "", "a:2 b:1"},
    MergeCase{"extraReplacesInPlace", "a:1 b:1 c:1", "b:2", "a:1 b:2 c:1"},
    MergeCase{"extraAppends", "a:1", "b:1 c:1", "a:1 b:1 c:1"},
    MergeCase{"pageOverlapsList", "a:1 b:1", "b:2 c:1 a:3", "a:3 b:2 c:1"},
    MergeCase{"duplicateInExtra", "", "x:1 x:2", "x:2"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Merge, RowsWithoutIdAreKeptAndMatchNothing)
{
    const Rows base{QJsonObject{{"tag", "n1"}}, row(QStringLiteral("a"), QStringLiteral("1"))};
    const Rows extra{QJsonObject{{"tag", "n2"}}};
    const Rows merged = PharmacyWorkspace::merge(base, extra);
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[2].value(u"tag").toString(), u"n2");
}

TEST(Merge, KeepsUnknownKeysUntouched)
{
    const QJsonObject withExtras{{"id", "a"}, {"custom", QJsonArray{1, 2}}, {"nested", QJsonObject{{"k", true}}}};
    const Rows merged = PharmacyWorkspace::merge({withExtras});
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0], withExtras);
}

// ---- the names shared with the back end ----

TEST(Names, EachResourceIsReadAtItsPathInLoadOrder)
{
    QStringList paths;
    for (const Resource r : allResources())
        paths.append(resourcePath(r));
    EXPECT_EQ(paths, (QStringList{"orders", "inventory", "chats", "finance", "notifications", "profile"}));
}

struct InvalidationCase {
    const char *changed;
    Resources expected;
};

class InvalidationTest : public ::testing::TestWithParam<InvalidationCase> {};

TEST_P(InvalidationTest, NamesTheResourcesToReread)
{
    EXPECT_EQ(resourcesInvalidatedBy(QString::fromUtf8(GetParam().changed)), GetParam().expected);
}

const Resources allSix{Resource::orders,  Resource::inventory,     Resource::chats,
                       Resource::finance, Resource::notifications, Resource::profile};

INSTANTIATE_TEST_SUITE_P(Table, InvalidationTest, ::testing::Values(
    InvalidationCase{"orders", {Resource::orders}},
    InvalidationCase{"inventory", {Resource::inventory}},
    InvalidationCase{"chats", {Resource::chats}},
    InvalidationCase{"notifications", {Resource::notifications}},
    InvalidationCase{"profile", {Resource::profile}},
    InvalidationCase{"orderSettlements", {Resource::finance}},
    InvalidationCase{"cashReturns", {Resource::finance}},
    InvalidationCase{"pharmacySettlements", {Resource::finance}},
    InvalidationCase{"returnRequests", {Resource::orders, Resource::finance}},
    InvalidationCase{"finance", allSix},   // not a name the server sends
    InvalidationCase{"Orders", allSix},
    InvalidationCase{"", allSix},
    InvalidationCase{"somethingNew", allSix}));

TEST(Names, EveryActionIsPostedUnderTheBackEndsNameAndReadBack)
{
    const struct {
        Action action;
        const char *name;
    } cases[] = {
        {Action::quote, "quote"},
        {Action::advance, "advance"},
        {Action::complete, "complete"},
        {Action::cancel, "cancel"},
        {Action::report, "report"},
        {Action::returnRequest, "return-request"},
        {Action::returnReview, "return-review"},
        {Action::refund, "return"},
        {Action::notificationRead, "notification-read"},
        {Action::notificationReadAll, "notification-read-all"},
        {Action::inventory, "inventory"},
        {Action::inventoryDelete, "inventory-delete"},
        {Action::inventoryBatch, "inventory-batch"},
        {Action::inventoryImage, "inventory-image"},
        {Action::productImage, "product-image"},
        {Action::shareProductImage, "share-product-image"},
        {Action::proposeLibraryImage, "propose-library-image"},
        {Action::inventoryDecision, "inventory-decision"},
        {Action::availability, "availability"},
        {Action::message, "message"},
        {Action::profile, "profile"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(actionName(c.action), QString::fromUtf8(c.name));
        EXPECT_EQ(actionNamed(QString::fromUtf8(c.name)), c.action) << c.name;
    }
}

TEST(Names, TextsTheClientDoesNotKnowNameNothing)
{
    for (const char *text : {"", "Quote", "quote ", "returns", "inventory_delete", "open", "heartbeats",
                             "LOCKED", "\xd8\xa3"}) {
        EXPECT_EQ(actionNamed(QString::fromUtf8(text)), std::nullopt) << text;
        EXPECT_EQ(streamEventNamed(QString::fromUtf8(text)), std::nullopt) << text;
    }
}

TEST(Names, StreamEventsAndOperationStatuses)
{
    EXPECT_EQ(streamEventNamed(u"heartbeat"), StreamEvent::heartbeat);
    EXPECT_EQ(streamEventNamed(u"invalidate"), StreamEvent::invalidate);
    EXPECT_EQ(streamEventNamed(u"rotate"), StreamEvent::rotate);
    EXPECT_EQ(streamEventNamed(u"locked"), StreamEvent::locked);

    const struct {
        const char *status;
        OperationStatus expected;
    } statuses[] = {
        {"committed", OperationStatus::committed},
        {"rejected", OperationStatus::rejected},
        {"unknown", OperationStatus::unknown},
        // Anything else the back end says is not settled yet.
        {"pending", OperationStatus::unsettled},
        {"in_progress", OperationStatus::unsettled},
        {"", OperationStatus::unsettled},
        {"Committed", OperationStatus::unsettled},
    };
    for (const auto &c : statuses)
        EXPECT_EQ(operationStatusNamed(QString::fromUtf8(c.status)), c.expected) << c.status;
}

TEST(Names, TheHostsToneNames)
{
    EXPECT_EQ(selvaro::alertToneName(selvaro::AlertTone::brand), u"brand");
    EXPECT_EQ(selvaro::alertToneName(selvaro::AlertTone::message), u"message");
    EXPECT_EQ(selvaro::toneChoiceName(selvaro::ToneChoice::automatic), u"auto");
    EXPECT_EQ(selvaro::toneChoiceName(selvaro::ToneChoice::brand), u"brand");
    EXPECT_EQ(selvaro::toneChoiceName(selvaro::ToneChoice::message), u"message");
}

namespace {

QJsonObject note(const QJsonValue &id, const QJsonValue &orderId, const QJsonValue &eventCount = QJsonValue::Undefined)
{
    QJsonObject n{{"id", id}, {"title", "t"}};
    if (!orderId.isUndefined())
        n.insert(QStringLiteral("orderId"), orderId);
    if (!eventCount.isUndefined())
        n.insert(QStringLiteral("eventCount"), eventCount);
    return n;
}

} // namespace

TEST(CollapseOrderNotifications, FoldsEachOrderIntoItsFirstRowWithTheSummedCount)
{
    const Rows folded = PharmacyWorkspace::collapseOrderNotifications({
        note("n1", "A", 2), note("n2", "B"), note("n3", "A"), note("n4", "A", 1)});
    ASSERT_EQ(folded.size(), 2);
    EXPECT_EQ(folded[0].value(u"id").toString(), u"n1");
    EXPECT_EQ(folded[0].value(u"eventCount").toInteger(), 4);
    EXPECT_EQ(folded[1].value(u"id").toString(), u"n2");
    EXPECT_EQ(folded[1].value(u"eventCount").toInteger(), 1);
    EXPECT_EQ(folded[0].value(u"title").toString(), u"t");
}

TEST(CollapseOrderNotifications, SkipsRepeatedIdsButNeverEmptyOnes)
{
    const Rows folded = PharmacyWorkspace::collapseOrderNotifications({
        note("n1", "A", 3), note(" n1 ", "A", 5), note("", QJsonValue::Undefined),
        note(QJsonValue::Undefined, QJsonValue::Undefined), note("n9", "  ")});
    ASSERT_EQ(folded.size(), 4);
    EXPECT_EQ(folded[0].value(u"eventCount").toInteger(), 3);  // the repeat added nothing
    // Rows without an order are kept as they are, without an eventCount.
    EXPECT_FALSE(folded[1].contains(u"eventCount"));
    EXPECT_FALSE(folded[3].contains(u"eventCount"));
}

TEST(CollapseOrderNotifications, NonIntegerCountsCountAsOne)
{
    const Rows folded = PharmacyWorkspace::collapseOrderNotifications({
        note("n1", "A", 2.5), note("n2", "A", "7"), note("n3", "A", 4), note("n4", QJsonValue(12))});
    ASSERT_EQ(folded.size(), 2);
    EXPECT_EQ(folded[0].value(u"eventCount").toInteger(), 1 + 1 + 4);
    // An order id that is not text is no order id.
    EXPECT_FALSE(folded[1].contains(u"eventCount"));
}

TEST(CollapseOrderNotifications, OrderIdsAreTrimmed)
{
    const Rows folded = PharmacyWorkspace::collapseOrderNotifications({note("n1", "A"), note("n2", " A ")});
    ASSERT_EQ(folded.size(), 1);
    EXPECT_EQ(folded[0].value(u"eventCount").toInteger(), 2);
}

// The readers of back-end records. Numbers (amounts, rates, seconds, counts) come as JSON
// numbers or as numeric text; a count drops its fraction toward zero.
struct FieldCase {
    const char *json;  // {"v": ...}
    const char *text;
    const char *string;
    qint64 integer;    // fallback -1
    double number;     // fallback -1
    qint64 count;      // fallback -1
    bool truth;
};

class JsonFieldsTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(JsonFieldsTest, ReadsWithFallbacks)
{
    const FieldCase &c = GetParam();
    const QJsonObject o = QJsonDocument::fromJson(QByteArray(c.json)).object();
    const QString v = QStringLiteral("v");
    EXPECT_EQ(selvaro::textOf(o, v, QStringLiteral("-")), QString::fromUtf8(c.text));
    EXPECT_EQ(selvaro::stringOf(o, v, QStringLiteral("-")), QString::fromUtf8(c.string));
    EXPECT_EQ(selvaro::intOf(o, v, -1), c.integer);
    EXPECT_DOUBLE_EQ(selvaro::numberOf(o, v, -1), c.number);
    EXPECT_EQ(selvaro::numberIn(o.value(v)).has_value(), c.number != -1);
    EXPECT_EQ(selvaro::countOf(o.value(v), -1), c.count);
    EXPECT_EQ(selvaro::isTrue(o, v), c.truth);
}

INSTANTIATE_TEST_SUITE_P(Table, JsonFieldsTest, ::testing::Values(
    FieldCase{R"({"v": "abc"})", "abc", "abc", -1, -1, -1, false},
    FieldCase{R"({"v": " 2.5 "})", " 2.5 ", " 2.5 ", -1, 2.5, 2, false},
    FieldCase{R"({"v": 42})", "42", "-", 42, 42, 42, false},
    FieldCase{R"({"v": 4.25})", "4.25", "-", -1, 4.25, 4, false},
    FieldCase{R"({"v": -3.75})", "-3.75", "-", -1, -3.75, -3, false},
    FieldCase{R"({"v": "12"})", "12", "12", -1, 12, 12, false},
    FieldCase{R"({"v": ""})", "", "", -1, -1, -1, false},
    FieldCase{R"({"v": "inf"})", "inf", "inf", -1, -1, -1, false},
    FieldCase{R"({"v": "nan"})", "nan", "nan", -1, -1, -1, false},
    FieldCase{R"({"v": true})", "true", "-", -1, -1, -1, true},
    FieldCase{R"({"v": "true"})", "true", "true", -1, -1, -1, false},
    FieldCase{R"({"v": null})", "-", "-", -1, -1, -1, false},
    FieldCase{R"({"w": 1})", "-", "-", -1, -1, -1, false},
    FieldCase{R"({"v": [1]})", "-", "-", -1, -1, -1, false},
    FieldCase{R"({"v": 1e15})", "1000000000000000", "-", 1000000000000000, 1e15, -1, false},
    FieldCase{R"({"v": 1e300})", "1.0000000000000001e+300", "-", -1, 1e300, -1, false}));

// Every duration the program waits for has its production value in Timings; the ones the
// behaviour names, as it names them.
TEST(Timings, ProductionValues)
{
    const selvaro::Timings &t = selvaro::Timings::production();
    const std::pair<selvaro::Ms, qint64> cases[] = {
        {t.readTimeout, 20'000},          {t.readRetryDelay, 400},
        {t.actionTimeout, 12'000},        {t.photoUploadTimeout, 60'000},
        {t.prescriptionTimeout, 30'000},  {t.rateWindow, 60'000},
        {t.streamWatchdogInterval, 3'000}, {t.streamSilenceTimeout, 35'000},
        {t.invalidationDelay, 650},       {t.pollInterval, 30'000},
        {t.streamReopenImmediate, 250},   {t.streamReopenAfterFirstFailure, 1'000},
        {t.streamReopenAfterSecondFailure, 2'000}, {t.orderAgeRefresh, 30'000},
        {t.searchDebounce, 250},          {t.suggestionDebounce, 500},
        {t.alertSoundCooldown, 2'000},    {t.messageDisplay, 4'000},
        {t.printFailureDisplay, 5'000},   {t.photoDownloadTimeout, 20'000},
    };
    for (const auto &[duration, ms] : cases)
        EXPECT_EQ(duration.count(), ms);
    EXPECT_EQ(t.streamFailuresBeforeLock, 3);
}
