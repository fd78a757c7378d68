#include "channel/method_dispatcher.h"
#include "common/clock.h"
#include "common/timings.h"
#include "desk/pharmacy_notifications.h"
#include "platform/platform_texts.h"
#include "rules/alert_rules.h"
#include "shell/live_widgets.h"
#include "shell/sections.h"
#include "shell/workspace_screen.h"
#include "scripted_gateway.h"
#include "support/event_loop.h"
#include "support/test_services.h"
#include "ui/floating_message.h"
#include "workspace/pharmacy_workspace.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QPushButton>
#include <QToolButton>

#include <array>

using namespace selvaro;
using namespace Qt::Literals::StringLiterals;
using selvaro::channel::PendingReply;
using selvaro::channel::Reply;
using selvaro::test::waitUntil;
using selvaro::workspace::Resource;

namespace {

QJsonObject notification(const QString &id, const QString &title, const QString &type = u"order_new"_s,
                         const QJsonValue &orderId = QJsonValue::Undefined)
{
    QJsonObject n{{u"id"_s, id}, {u"title"_s, title}, {u"type"_s, type}, {u"read"_s, false}};
    if (!orderId.isUndefined())
        n[u"orderId"_s] = orderId;
    return n;
}

// A desk on a scripted workspace, with the host's channel answered by a scripted handler.
class LiveAlerts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dispatcher.addMethod(u"alert"_s, [this](const QVariant &argument, PendingReply reply) {
            calls.append(argument.toMap());
            if (holdReplies) {
                held.append(reply);
                return;
            }
            reply.send(answer);
        });
        messenger.setDispatcher(QLatin1String(channel::kSessionVaultChannel), &dispatcher);
        workspace.reconnect();
        ASSERT_TRUE(gateway.stream);
        gateway.stream->push(u"heartbeat"_s);
        ASSERT_EQ(workspace.phase(), workspace::ConnectionPhase::online);
        screen = std::make_unique<shell::WorkspaceScreen>(workspace, false, [] {}, services.services);
        screen->resize(1280, 800);
        screen->show();
    }

    // One reply of the notifications resource with these rows, applied at once.
    void deliver(const QJsonArray &rows)
    {
        gateway.setNotifications(rows);
        workspace.refresh({Resource::notifications});
    }

    QString message() const { return screen->floatingMessage()->text(); }

    Timings timings;
    ManualClock clock;
    test::ScriptedGateway gateway;
    workspace::PharmacyWorkspace workspace{gateway, timings, clock};
    channel::MethodDispatcher dispatcher;
    channel::LocalMessenger messenger;
    test::TestServices services{&messenger, timings, clock};
    std::unique_ptr<shell::WorkspaceScreen> screen;
    QList<QVariantMap> calls;
    Reply answer = Reply::success();
    bool holdReplies = false;
    QList<PendingReply> held;
};

TEST_F(LiveAlerts, TwoBatchesInOneTurnGiveOneMessageAndOneHostCall)
{
    QJsonArray rows{notification(u"n1"_s, u""_s), notification(u"n2"_s, u"x"_s)};
    deliver(rows);
    // Three more before the event loop runs again; the newest (blank title) comes first.
    deliver(QJsonArray{notification(u"n5"_s, u" "_s), notification(u"n4"_s, u"y"_s),
                       notification(u"n3"_s, u"z"_s), rows[0], rows[1]});
    ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
    test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(calls.size(), 1);
    EXPECT_EQ(message(), u"وصلت 5 إشعارات جديدة"_s);
    EXPECT_EQ(calls.first().value(u"sound"_s), QVariant(true));
    EXPECT_EQ(calls.first().value(u"tone"_s), QVariant(u"brand"_s));
    EXPECT_TRUE(screen->floatingMessage()->persistent());

    // Its action opens the notifications section.
    auto *action = screen->floatingMessage()->findChild<QPushButton *>(u"floatingMessageAction"_s);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), u"عرض"_s);
    action->click();
    EXPECT_EQ(screen->selectedSection(), 11);
}

TEST_F(LiveAlerts, TitledAlertNamesItsCountAndTitleAndChatToneIsPassedOn)
{
    deliver(QJsonArray{notification(u"m1"_s, u"رسالة من مريض"_s, u"message"_s)});
    ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(message(), u"إشعار جديد (1): رسالة من مريض"_s);
    EXPECT_EQ(calls.first().value(u"tone"_s), QVariant(u"message"_s));
}

TEST_F(LiveAlerts, SecondAudibleAlertWithinCooldownIsNotPlayed)
{
    deliver(QJsonArray{notification(u"n1"_s, u"a"_s)});
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1 && !screen->soundPlaying(); }));
    EXPECT_TRUE(screen->cooldownActive());
    deliver(QJsonArray{notification(u"n2"_s, u"b"_s), notification(u"n1"_s, u"a"_s)});
    ASSERT_TRUE(waitUntil([&] { return message().contains(u"b"_s); }));
    test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(LiveAlerts, MutedAlertsStillCallTheHostSilentlyWithoutCooldown)
{
    screen->findChild<QToolButton *>(u"soundToggle"_s)->click();
    EXPECT_FALSE(screen->soundOn());
    EXPECT_EQ(screen->findChild<QToolButton *>(u"soundToggle"_s)->toolTip(), u"تشغيل صوت التنبيه"_s);
    deliver(QJsonArray{notification(u"n1"_s, u"a"_s)});
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1 && !screen->soundPlaying(); }));
    EXPECT_EQ(calls.first().value(u"sound"_s), QVariant(false));
    EXPECT_FALSE(screen->cooldownActive());
}

TEST_F(LiveAlerts, TestDuringARealAlertsHostCallDoesNothing)
{
    holdReplies = true;
    deliver(QJsonArray{notification(u"n1"_s, u"a"_s)});
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));
    screen->findChild<QToolButton *>(u"testSoundButton"_s)->click();
    test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(calls.size(), 1);
    held.first().send(Reply::success());
    ASSERT_TRUE(waitUntil([&] { return !screen->soundPlaying(); }));
}

TEST_F(LiveAlerts, TestToneUsesTheStoredChoiceOrBrand)
{
    screen->findChild<QToolButton *>(u"testSoundButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !message().isEmpty(); }));
    EXPECT_EQ(calls.last().value(u"tone"_s), QVariant(u"brand"_s));
    EXPECT_EQ(message(), platform::soundTestPlayedText());
    EXPECT_FALSE(screen->floatingMessage()->persistent());
}

struct FailureCase {
    const char *name;
    std::optional<Reply> reply; // none: the host has no "alert" method
    QString expected;
};

TEST_F(LiveAlerts, EachHostFailureGivesItsMessageAndClearsTheCooldown)
{
    const QString general = platform::soundFailedText();
    const std::vector<FailureCase> cases = {
        {"no handler", std::nullopt, platform::soundChannelMissingText()},
        {"no device", Reply::error(u"audio-device"_s, u"notification audio unavailable"_s),
         platform::soundDeviceMissingText()},
        {"no tone", Reply::error(u"audio-resource"_s, u"notification audio unavailable"_s),
         platform::soundResourceMissingText()},
        {"playback", Reply::error(u"audio-playback"_s, u"notification audio unavailable"_s),
         general + u"audio-playback"_s},
        {"no tone module", Reply::error(u"audio-module"_s, u"notification audio unavailable"_s),
         general + u"audio-module"_s},
    };
    channel::MethodDispatcher bare; // answers every call with "not implemented"
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messenger.setDispatcher(QLatin1String(channel::kSessionVaultChannel),
                                c.reply ? &dispatcher : &bare);
        if (c.reply)
            answer = *c.reply;
        screen->floatingMessage()->removeMessage();
        screen->findChild<QToolButton *>(u"testSoundButton"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return !message().isEmpty() && !screen->soundPlaying(); }));
        EXPECT_EQ(message(), c.expected);
        EXPECT_FALSE(screen->cooldownActive());
    }
}

TEST(AlertRules, FailureTableCoversOwnChannelFailures)
{
    const QString general = platform::soundFailedText();
    EXPECT_EQ(desk::alertFailureMessage(Reply::error(u"channel"_s, u"Malformed reply"_s), true),
              general + u"audio-channel"_s);
    EXPECT_EQ(desk::alertCallOutcome(Reply::success(), false), desk::AlertCallOutcome::MissingHandler);
    EXPECT_TRUE(desk::alertFailureMessage(Reply::success(), true).isEmpty());
    EXPECT_EQ(desk::chooseAlertTone(ToneChoice::automatic, true, AlertTone::message), AlertTone::brand);
    EXPECT_EQ(desk::chooseAlertTone(ToneChoice::automatic, false, AlertTone::message), AlertTone::message);
    EXPECT_EQ(desk::chooseAlertTone(ToneChoice::message, true, AlertTone::brand), AlertTone::message);
    EXPECT_EQ(desk::chooseAlertTone(ToneChoice::brand, false, AlertTone::message), AlertTone::brand);
}

TEST(AlertRules, WhatANotificationsTypeTells)
{
    const struct {
        QJsonValue type;
        bool message;
        bool alarming;
    } cases[] = {
        {u"chat_message"_s, true, false},
        {u"message"_s, true, false},
        {u"order_cancelled"_s, false, true},
        {u"safety_flag"_s, false, true},
        {u"order_new"_s, false, false},
        // Types the client does not know, and no type at all, are plain order notices.
        {u"Message"_s, false, false},
        {u"something_new"_s, false, false},
        {u""_s, false, false},
        {42, false, false},
        {QJsonValue::Null, false, false},
        {QJsonValue::Undefined, false, false},
    };
    for (const auto &c : cases) {
        QJsonObject n{{u"id"_s, u"n1"_s}};
        if (!c.type.isUndefined())
            n.insert(u"type"_s, c.type);
        const desk::NotificationType t = desk::notificationType(n);
        EXPECT_EQ(t.message, c.message) << qPrintable(c.type.toVariant().toString());
        EXPECT_EQ(t.alarming, c.alarming) << qPrintable(c.type.toVariant().toString());
    }
}

TEST(AlertRules, BannerText)
{
    const QList<QJsonObject> orders{{{u"id"_s, u"abc123xyz"_s}, {u"patientName"_s, u" سالم "_s}}};
    struct Row {
        const char *name;
        QJsonObject alert;
        QString heading;
        QString orderId;
        bool alarming;
    };
    const std::vector<Row> rows = {
        {"order found for its patient",
         {{u"id"_s, u"n1"_s}, {u"title"_s, u"طلب جديد"_s}, {u"orderId"_s, u" abc123xyz "_s}},
         u"طلب جديد • سالم (#123XYZ)"_s, u"abc123xyz"_s, false},
        {"numeric order id gives no code",
         {{u"id"_s, u"n2"_s}, {u"title"_s, u"طلب"_s}, {u"orderId"_s, 42}}, u"طلب"_s, u""_s, false},
        {"patient without order", {{u"title"_s, u"رسالة"_s}, {u"patientName"_s, u"ليلى"_s}},
         u"رسالة • ليلى"_s, u""_s, false},
        {"no title, short id upper-cased, cancel is alarming",
         {{u"orderId"_s, u"ab12"_s}, {u"type"_s, u"order_cancelled"_s}}, u"إشعار جديد (#AB12)"_s,
         u"ab12"_s, true},
        {"safety is alarming", {{u"title"_s, u"t"_s}, {u"type"_s, u"safety_flag"_s}}, u"t"_s, u""_s, true},
    };
    for (const auto &r : rows) {
        const auto t = desk::alertBannerText(r.alert, orders);
        EXPECT_EQ(t.heading, r.heading) << r.name;
        EXPECT_EQ(t.orderId, r.orderId) << r.name;
        EXPECT_EQ(t.alarming, r.alarming) << r.name;
    }
}

TEST_F(LiveAlerts, BannerButtonsFollowTheAlertAndThePhase)
{
    deliver(QJsonArray{notification(u"n1"_s, u"طلب"_s, u"order_new"_s, 42)});
    auto *banner = screen->findChild<shell::LiveAlertBanner *>(u"liveAlertBanner"_s);
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_FALSE(screen->findChild<QPushButton *>(u"alertOpenOrder"_s)->isVisible());

    deliver(QJsonArray{notification(u"n2"_s, u"طلب"_s, u"order_new"_s, u"ord-000777"_s),
                       notification(u"n1"_s, u"طلب"_s, u"order_new"_s, 42)});
    auto *open = screen->findChild<QPushButton *>(u"alertOpenOrder"_s);
    EXPECT_TRUE(open->isVisible());
    EXPECT_TRUE(open->isEnabled());
    EXPECT_EQ(screen->findChild<QLabel *>(u"liveAlertMore"_s)->text(), u"تنبيه آخر"_s);

    // With the notifications section selected the banner is not shown.
    screen->selectSection(11);
    EXPECT_FALSE(banner->isVisible());
    screen->selectSection(0);
    EXPECT_TRUE(banner->isVisible());

    open->click();
    EXPECT_EQ(screen->selectedSection(), 0);
    EXPECT_EQ(workspace.selectedOrderId(), u"ord-000777"_s);
    // focusOrder drops the order's alerts; the other one remains.
    ASSERT_EQ(workspace.alerts().size(), 1);
    screen->findChild<QToolButton *>(u"alertClose"_s)->click();
    EXPECT_TRUE(workspace.alerts().isEmpty());
    EXPECT_FALSE(banner->isVisible());
}

} // namespace

namespace {

using DeskScreen = LiveAlerts;

QJsonArray orders(const QStringList &statuses)
{
    QJsonArray rows;
    for (int i = 0; i < statuses.size(); ++i)
        rows.append(QJsonObject{{u"id"_s, u"o%1"_s.arg(i)}, {u"status"_s, statuses[i]}, {u"schemaVersion"_s, 2}});
    return rows;
}

TEST_F(DeskScreen, BadgesFollowActiveOrdersAndUnreadNotifications)
{
    auto *ordersBadge = screen->findChild<QLabel *>(u"sectionBadge0"_s);
    auto *unreadBadge = screen->findChild<QLabel *>(u"sectionBadge11"_s);
    auto *bellBadge = screen->findChild<QLabel *>(u"bellBadge"_s);
    EXPECT_FALSE(ordersBadge->isVisible());
    EXPECT_FALSE(unreadBadge->isVisible());
    EXPECT_FALSE(bellBadge->isVisible());

    gateway.replies[u"orders"_s] = QJsonObject{
        {u"rows"_s, orders({u"pending"_s, u"completed"_s, u"on_hold"_s, u"cancelled"_s, u"ready"_s})},
        {u"nextCursor"_s, QJsonValue::Null}};
    workspace.refresh({Resource::orders});
    EXPECT_TRUE(ordersBadge->isVisible());
    EXPECT_EQ(ordersBadge->text(), u"3"_s);

    QJsonObject read = notification(u"r1"_s, u"t"_s);
    read[u"read"_s] = true;
    deliver(QJsonArray{notification(u"n1"_s, u"t"_s), notification(u"n2"_s, u"t"_s), read});
    EXPECT_EQ(unreadBadge->text(), u"2"_s);
    EXPECT_TRUE(unreadBadge->isVisible());
    EXPECT_EQ(bellBadge->text(), u"2"_s);
    EXPECT_TRUE(bellBadge->isVisible());
    read[u"read"_s] = true;
    QJsonObject n1 = notification(u"n1"_s, u"t"_s), n2 = notification(u"n2"_s, u"t"_s);
    n1[u"read"_s] = true;
    n2[u"read"_s] = true;
    deliver(QJsonArray{n1, n2, read});
    EXPECT_FALSE(unreadBadge->isVisible());
    EXPECT_FALSE(bellBadge->isVisible());
}

// The bell's badge shows its whole number, however long, inside the header and over the bell.
TEST_F(DeskScreen, TheBellBadgeIsNeverCut)
{
    auto *bell = screen->findChild<QWidget *>(u"bellButton"_s);
    auto *badge = screen->findChild<QLabel *>(u"bellBadge"_s);
    ASSERT_NE(bell, nullptr);
    ASSERT_NE(badge, nullptr);
    for (const int unread : {3, 120}) {
        QJsonArray items;
        for (int i = 0; i < unread; ++i)
            items.append(notification(u"n%1"_s.arg(i), u"t"_s));
        deliver(items);
        test::spin(std::chrono::milliseconds(20));
        ASSERT_EQ(badge->text(), QString::number(unread));
        ASSERT_TRUE(badge->isVisible());
        const QWidget *header = badge->parentWidget();
        EXPECT_TRUE(header->rect().contains(badge->geometry())) << unread;
        EXPECT_GE(badge->contentsRect().width(), badge->fontMetrics().horizontalAdvance(badge->text()))
            << unread;
        EXPECT_GE(badge->contentsRect().height(), badge->fontMetrics().height()) << unread;
        const QRect bellBox(bell->mapTo(header, QPoint()), bell->size());
        EXPECT_TRUE(bellBox.intersects(badge->geometry())) << "the badge sits on the bell";
    }
}

TEST_F(DeskScreen, KeyboardShortcuts)
{
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    screen->setFocus();
    auto *search = screen->body()->findChild<QLineEdit *>(u"sectionSearch"_s);
    ASSERT_TRUE(search);
    QTest::keyClick(screen.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(search->hasFocus());

    // A section without a search field: Ctrl+K does nothing, F2 goes back to the orders.
    screen->selectSection(11);
    ASSERT_EQ(screen->body()->findChild<QLineEdit *>(u"sectionSearch"_s), nullptr);
    screen->setFocus();
    QTest::keyClick(screen.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(screen->selectedSection(), 11);
    QTest::keyClick(screen.get(), Qt::Key_F2);
    EXPECT_EQ(screen->selectedSection(), 0);
}

TEST_F(DeskScreen, SectionsAreKeyedAndTheHeaderFollows)
{
    EXPECT_EQ(screen->findChild<QLabel *>(u"headerTitle"_s)->text(), u"الطلبات"_s);
    EXPECT_EQ(screen->findChild<QLabel *>(u"headerPharmacy"_s)->text(), u"صيدلية النخيل"_s);
    QPointer<QWidget> orders = screen->body();
    screen->selectSection(11);
    EXPECT_EQ(screen->findChild<QLabel *>(u"headerTitle"_s)->text(), u"الإشعارات"_s);
    // Another section starts anew; the same key keeps the same body.
    EXPECT_TRUE(waitUntil([&] { return orders.isNull(); }, std::chrono::seconds(2)));
    QPointer<QWidget> notifications = screen->body();
    screen->rebuild();
    EXPECT_EQ(screen->body(), notifications.data());

    // An index outside the table selects nothing.
    for (const int outside : {-1, shell::kSectionCount}) {
        screen->selectSection(outside);
        EXPECT_EQ(screen->selectedSection(), 11) << outside;
        EXPECT_EQ(screen->body(), notifications.data()) << outside;
    }
    // Every section has its screen: its row is enabled, and pressing it selects the section
    // under its own title.
    const std::array<QString, shell::kSectionCount> titles = {
        u"الطلبات"_s, u"المخزون"_s, u"الرسائل"_s,
        u"العمولات والتسويات"_s, u"مكتبة الأدوية"_s, u"التقارير والركود"_s,
        u"المرتجعات"_s, u"العروض"_s, u"تصفية المخزون DUVO"_s,
        u"الأصناف الأكثر طلبًا"_s, u"الكوزماتيك والأم والطفل"_s, u"الإشعارات"_s,
        u"إعدادات الصيدلية"_s,
    };
    for (int i = 0; i < shell::kSectionCount; ++i) {
        SCOPED_TRACE(titles[i].toStdString());
        auto *row = screen->findChild<QPushButton *>(u"section%1"_s.arg(i));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isEnabled());
        row->click();
        EXPECT_EQ(screen->selectedSection(), i);
        EXPECT_EQ(screen->findChild<QLabel *>(u"headerTitle"_s)->text(), titles[i]);
    }
}

TEST_F(DeskScreen, ChoosingANotificationOpensItsOrder)
{
    deliver(QJsonArray{notification(u"n1"_s, u"طلب"_s, u"order_new"_s, u"ord-42"_s),
                       notification(u"n2"_s, u"رسالة"_s, u"message"_s)});
    screen->selectSection(11);
    auto *list = screen->body()->findChild<QListView *>(u"notificationsList"_s);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->model()->rowCount(), 2);
    // A notification without an order opens nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(screen->selectedSection(), 11);
    const QRect open = desk::NotificationCardDelegate::buttonRect(
        list->visualRect(list->model()->index(0, 0)), list->layoutDirection(),
        desk::NotificationCardDelegate::Button::open);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, open.center());
    EXPECT_EQ(screen->selectedSection(), 0);
    EXPECT_EQ(workspace.selectedOrderId(), u"ord-42"_s);
    // Opening it marks the notification read through the workspace.
    ASSERT_TRUE(waitUntil([&] { return !gateway.posts.isEmpty(); }));
    EXPECT_EQ(gateway.posts.first().first, u"notification-read"_s);
    EXPECT_EQ(gateway.posts.first().second.value(u"notificationId"_s).toString(), u"n1"_s);
}

} // namespace
