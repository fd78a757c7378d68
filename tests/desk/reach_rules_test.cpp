#include "rules/alert_rules.h"
#include "rules/barcode_input.h"
#include "rules/order_reminder.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace selvaro::desk;
using selvaro::inventory::BarcodeReaderInput;
using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject order(const QString &id, const QString &status = u"pending"_s,
                  const QJsonValue &schema = 2, const QString &createdAt = {})
{
    QJsonObject o{{u"id"_s, id}, {u"status"_s, status}, {u"patientName"_s, u"سالم"_s}};
    if (!schema.isUndefined())
        o[u"schemaVersion"_s] = schema;
    if (!createdAt.isEmpty())
        o[u"createdAt"_s] = createdAt;
    return o;
}

constexpr qint64 kMinute = 60'000;

TEST(ReminderRules, StoredIntervalIsOneOfTheChoicesOrTheDefault)
{
    const std::vector<std::pair<QVariant, int>> cases = {
        {QVariant(), 3},       {QVariant(0), 0},        {QVariant(1), 1},
        {QVariant(u"5"_s), 5}, {QVariant(10), 10},      {QVariant(7), 3},
        {QVariant(-1), 3},     {QVariant(u"abc"_s), 3}, {QVariant(u"1e9"_s), 3},
    };
    for (const auto &[stored, minutes] : cases)
        EXPECT_EQ(reminderMinutesFrom(stored), minutes) << stored.toString().toStdString();
    EXPECT_EQ(reminderBannerText(2, 3), u"طلبان بانتظار التسعير منذ أكثر من 3 دقائق"_s);
}

TEST(ReminderRules, OnlyCurrentPendingOrdersWaitAndTheLongestWaitComesFirst)
{
    PendingReminder reminder;
    reminder.setIntervalMs(kMinute);
    reminder.observe({order(u"late"_s, u"pending"_s, 2, u"2026-01-01T10:05:00Z"_s),
                      order(u"quoted"_s, u"confirmed"_s), order(u"legacy"_s, u"pending"_s, 1),
                      order(u"none"_s, u"pending"_s, QJsonValue::Undefined), order({}),
                      order(u"early"_s, u"pending"_s, 2, u"2026-01-01T10:00:00Z"_s)},
                     0);
    EXPECT_TRUE(reminder.overdue(kMinute - 1).isEmpty());
    EXPECT_FALSE(reminder.due(kMinute - 1));
    // Seen at the same moment: the earlier order first.
    EXPECT_EQ(reminder.overdue(kMinute), (QStringList{u"early"_s, u"late"_s}));

    // An order seen later waits from then on, behind the others.
    reminder.observe({order(u"late"_s), order(u"early"_s), order(u"newer"_s)}, 30'000);
    EXPECT_EQ(reminder.overdue(30'000 + kMinute), (QStringList{u"early"_s, u"late"_s, u"newer"_s}));

    // Quoted: forgotten; seen pending again it starts a new wait.
    reminder.observe({order(u"early"_s, u"confirmed"_s), order(u"newer"_s)}, 40'000);
    reminder.observe({order(u"early"_s), order(u"newer"_s)}, 50'000);
    EXPECT_EQ(reminder.overdue(50'000 + kMinute), (QStringList{u"newer"_s, u"early"_s}));
}

TEST(ReminderRules, RingsEveryIntervalWhileOrdersWaitAndStartsAgainAfterwards)
{
    PendingReminder reminder;
    reminder.setIntervalMs(3 * kMinute);
    reminder.observe({order(u"a"_s)}, 0);
    EXPECT_FALSE(reminder.due(3 * kMinute - 1));
    ASSERT_TRUE(reminder.due(3 * kMinute));
    reminder.rang(3 * kMinute);
    EXPECT_FALSE(reminder.due(6 * kMinute - 1));
    EXPECT_TRUE(reminder.due(6 * kMinute));
    // A ring put off (by the cool-down) is due until it is played.
    EXPECT_TRUE(reminder.due(6 * kMinute + 1500));
    reminder.rang(6 * kMinute + 1500);

    // No order waits: nothing is due, and a later order counts from its own wait.
    reminder.observe({}, 7 * kMinute);
    EXPECT_FALSE(reminder.anyWaiting());
    reminder.observe({order(u"b"_s)}, 8 * kMinute);
    EXPECT_FALSE(reminder.due(11 * kMinute - 1));
    EXPECT_TRUE(reminder.due(11 * kMinute));

    // Off: nothing is overdue; reset forgets every wait.
    reminder.setIntervalMs(0);
    EXPECT_TRUE(reminder.overdue(60 * kMinute).isEmpty());
    EXPECT_FALSE(reminder.due(60 * kMinute));
    reminder.setIntervalMs(kMinute);
    reminder.reset();
    EXPECT_FALSE(reminder.anyWaiting());
    EXPECT_FALSE(reminder.due(60 * kMinute));
}

struct NoticeCase {
    const char *name;
    QJsonObject alert;
    int batch;
    QString summary;
    QString body;
    QString orderId;
};

TEST(DesktopNotice, TellsTheFirstAlertOfTheBatch)
{
    const QList<QJsonObject> orders{order(u"abc123xyz"_s)};
    const std::vector<NoticeCase> cases = {
        {"title, patient and code",
         QJsonObject{{u"id"_s, u"n1"_s},
                     {u"title"_s, u"طلب وصفة"_s},
                     {u"orderId"_s, u"abc123xyz"_s},
                     {u"patientName"_s, u" منى "_s}},
         1, u"طلب وصفة"_s, u"منى • #123XYZ"_s, u"abc123xyz"_s},
        {"blank title, patient from the order, further alerts",
         QJsonObject{{u"id"_s, u"n2"_s}, {u"title"_s, u"  "_s}, {u"orderId"_s, u"abc123xyz"_s}}, 3,
         u"طلب جديد"_s, u"سالم • #123XYZ\nتنبيهان آخران"_s, u"abc123xyz"_s},
        {"order id as a number: no code, no action",
         QJsonObject{{u"id"_s, u"n3"_s}, {u"orderId"_s, 42}}, 1, u"طلب جديد"_s, QString(),
         QString()},
    };
    for (const NoticeCase &c : cases) {
        const DesktopNoticeText t = desktopNoticeText(c.alert, orders, c.batch);
        EXPECT_EQ(t.summary, c.summary) << c.name;
        EXPECT_EQ(t.body, c.body) << c.name;
        EXPECT_EQ(t.orderId, c.orderId) << c.name;
    }
}

TEST(TrayTexts, CountsNewOrdersAndUnreadMessages)
{
    EXPECT_EQ(trayToolTip(2, 1), u"سلفارو\nطلبات جديدة: 2\nرسائل غير مقروءة: 1"_s);
    const QList<QJsonObject> rows{
        {{u"type"_s, u"message"_s}, {u"read"_s, false}},
        {{u"type"_s, u"chat_message"_s}},
        {{u"type"_s, u"message"_s}, {u"read"_s, true}},
        {{u"type"_s, u"order_new"_s}, {u"read"_s, false}},
    };
    EXPECT_EQ(unreadMessageNotifications(rows), 2);
}

// One key of a timing case: the text it typed and when, or a change that interrupts the run
// (a deletion or a paste).
struct Key {
    QString text;
    qint64 atMs;
    bool interrupts = false;
};

struct ReaderCase {
    const char *name;
    std::vector<Key> keys;
    qint64 enterMs;
    std::optional<QString> field; // the field's text at Enter; none: what the keys typed
    std::optional<QString> barcode;
};

std::vector<Key> typedAt(const QString &text, qint64 startMs, qint64 gapMs)
{
    std::vector<Key> keys;
    for (int i = 0; i < text.size(); ++i)
        keys.push_back({text.mid(i, 1), startMs + i * gapMs});
    return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(BarcodeReader, FastRunsEndingInEnterAreCodesAndTypingIsSearch)
{
    const QString code = u"6281234567890"_s;
    const QString longCode = QString(200, u'7');
    const std::vector<ReaderCase> cases = {
        {"reader: 4 ms a key", typedAt(code, 1000, 4), 1000 + 12 * 4 + 5, {}, code},
        {"reader at the limit of the gap", typedAt(code, 0, 35), 12 * 35 + 35, {}, code},
        {"one key a little slower",
         typedAt(u"62812"_s, 0, 5) + typedAt(u"34567890"_s, 56, 5),
         100,
         {},
         std::nullopt},
        {"typed by hand", typedAt(code, 0, 120), 12 * 120 + 150, {}, std::nullopt},
        {"fast keys, Enter pressed later by hand",
         typedAt(code, 0, 4),
         12 * 4 + 400,
         {},
         std::nullopt},
        {"hand-typed text before the reader's run",
         typedAt(u"بنادول "_s, 0, 150) + typedAt(code, 5000, 3), 5000 + 12 * 3 + 4,
         u"بنادول "_s + code, std::nullopt},
        {"field edited after the run", typedAt(code, 0, 3), 40, u"628123456789"_s, std::nullopt},
        {"too short for a barcode", typedAt(u"123"_s, 0, 3), 10, {}, std::nullopt},
        {"200 characters", typedAt(longCode, 0, 1), 201, {}, std::nullopt},
        {"a control character", typedAt(u"6281\u0007234"_s, 0, 2), 20, {}, std::nullopt},
        {"a blank", typedAt(u"6281 234"_s, 0, 2), 20, {}, std::nullopt},
        {"interrupted by a paste",
         typedAt(u"6281"_s, 0, 2) + std::vector<Key>{{{}, 8, true}} + typedAt(u"2345"_s, 10, 2), 20,
         u"62812345"_s, std::nullopt},
        {"Enter alone", {}, 10, u""_s, std::nullopt},
    };
    for (const ReaderCase &c : cases) {
        BarcodeReaderInput input(35);
        QString typed;
        for (const Key &key : c.keys) {
            if (key.interrupts) {
                input.interrupted();
                continue;
            }
            typed += key.text;
            input.keyTyped(key.text, key.atMs);
        }
        EXPECT_EQ(input.enter(c.field.value_or(typed), c.enterMs), c.barcode) << c.name;
        // Every Enter starts afresh.
        EXPECT_EQ(input.enter(c.field.value_or(typed), c.enterMs + 1), std::nullopt) << c.name;
    }
}

TEST(BarcodeReader, ACodeOpensOnlyTheOneItemWithExactlyThatBarcode)
{
    using selvaro::inventory::chooseByBarcode;
    auto item = [](const char *id, const char *barcode) {
        return QJsonObject{{u"id"_s, QString::fromLatin1(id)},
                           {u"barcode"_s, QString::fromLatin1(barcode)}};
    };
    const QString code = u"6281234567890"_s;
    struct Case {
        const char *name;
        QList<QJsonObject> rows;
        std::optional<QString> opened; // the id of the item opened
        bool unknown;
    };
    const std::vector<Case> cases = {
        {"one exact match among near ones",
         {item("a", "62812345678901"), item("b", "6281234567890"), item("c", "")},
         u"b"_s,
         false},
        {"only longer codes and names",
         {item("a", "62812345678901"), item("c", "")},
         std::nullopt,
         true},
        {"nothing found", {}, std::nullopt, true},
        {"two items share the code",
         {item("a", "6281234567890"), item("b", "6281234567890")},
         std::nullopt,
         false},
        {"a barcode that is no text",
         {QJsonObject{{u"id"_s, u"a"_s}, {u"barcode"_s, 6281}}},
         std::nullopt,
         true},
    };
    for (const Case &c : cases) {
        const auto choice = chooseByBarcode(c.rows, code);
        EXPECT_EQ(choice.item ? std::optional(choice.item->value(u"id"_s).toString())
                              : std::nullopt,
                  c.opened)
            << c.name;
        EXPECT_EQ(choice.unknown, c.unknown) << c.name;
    }
    EXPECT_TRUE(chooseByBarcode({item("a", "")}, QString()).unknown);
}

} // namespace

// Names, messages and codes inside the banner's right-to-left lines are runs of their own, so
// a Latin question keeps its question mark at its end and the code reads left to right.
TEST(AlertTexts, EachPartOfALiveAlertKeepsItsOwnDirection)
{
    const QString fsi = QChar(0x2068), lri = QChar(0x2066), pdi = QChar(0x2069);
    const std::vector<std::pair<QString, QString>> messages = {
        {u"مريم Haddad: Is my order ready?"_s,
         fsi + u"مريم Haddad"_s + pdi + u": "_s + fsi + u"Is my order ready?"_s + pdi},
        {u"طلب جديد من Karim"_s, fsi + u"طلب جديد من Karim"_s + pdi},
        {u": bare"_s, fsi + u": bare"_s + pdi},
        {u""_s, u""_s},
    };
    for (const auto &[body, shown] : messages)
        EXPECT_EQ(shownMessage(body), shown) << body.toStdString();

    const QJsonObject alert{{u"title"_s, u"رسالة جديدة"_s},
                            {u"patientName"_s, u"Haddad"_s},
                            {u"orderId"_s, u"abc123xyz"_s},
                            {u"body"_s, u"Haddad: Is my order ready?"_s}};
    const AlertBannerText t = alertBannerText(alert, {});
    EXPECT_EQ(t.heading, u"رسالة جديدة • Haddad (#123XYZ)"_s);
    EXPECT_EQ(t.shownHeading, fsi + u"رسالة جديدة"_s + pdi + u" • "_s + fsi + u"Haddad"_s + pdi +
                                  u" ("_s + lri + u"#123XYZ"_s + pdi + u")"_s);
    EXPECT_EQ(t.shownBody, shownMessage(t.body));
}
