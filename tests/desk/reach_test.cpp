// The reminder for waiting orders and the tray badge, on the desk of reach_fixture.h.
#include "reach_fixture.h"
#include "shell/order_reminder.h"
#include "shell/tray_badge.h"
#include "shell/tray_notifier.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QToolButton>

using namespace selvaro;
using namespace selvaro::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// ---- The reminder for waiting orders -------------------------------------------------------

TEST_F(Reach, ReminderRingsEveryIntervalShowsItsLineAndStopsWhenTheOrderIsQuoted)
{
    setOrders(QJsonArray{order(u"o-late"_s), order(u"o-done"_s, u"completed"_s)});
    openDesk();
    // The default is three minutes; the header's menu shows it and offers the other choices.
    EXPECT_TRUE(screen->findChild<QAction *>(u"reminder_3"_s)->isChecked());
    chooseReminder(1);
    EXPECT_TRUE(screen->findChild<QAction *>(u"reminder_1"_s)->isChecked());
    EXPECT_EQ(QSettings().value(shell::OrderReminder::settingsKey()).toInt(), 1);
    // A second order arrives later: the oldest wait is the first one's.
    advance(10'000);
    setOrders(
        QJsonArray{order(u"o-new"_s), order(u"o-late"_s), order(u"o-done"_s, u"completed"_s)});

    advance(kMinute - 10'001);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(reminderBanner()->isVisible());
    advance(1);
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));
    EXPECT_EQ(calls.first().value(u"sound"_s), QVariant(true));
    EXPECT_EQ(calls.first().value(u"tone"_s), QVariant(u"brand"_s));
    EXPECT_TRUE(reminderBanner()->isVisible());
    auto *text = screen->findChild<QLabel *>(u"waitingOrdersText"_s);
    EXPECT_EQ(text->text(), u"طلب واحد بانتظار التسعير منذ أكثر من دقيقة"_s);
    advance(10'000);
    ASSERT_TRUE(waitUntil(
        [&] { return text->text() == u"طلبان بانتظار التسعير منذ أكثر من دقيقة"_s; }));
    EXPECT_EQ(calls.size(), 1);

    // Every interval again while they wait, with the chosen tone.
    screen->setAlertTone(ToneChoice::message);
    advance(kMinute - 10'000);
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls.last().value(u"tone"_s), QVariant(u"message"_s));

    // Its button opens the oldest.
    screen->selectSection(11);
    screen->findChild<QPushButton *>(u"openOldestWaitingOrder"_s)->click();
    EXPECT_EQ(screen->selectedSection(), 0);
    EXPECT_EQ(workspace.selectedOrderId(), u"o-late"_s);

    // Both quoted: the line goes at once and nothing rings any more.
    setOrders(QJsonArray{order(u"o-new"_s, u"confirmed"_s), order(u"o-late"_s, u"confirmed"_s)});
    EXPECT_FALSE(reminderBanner()->isVisible());
    EXPECT_FALSE(screen->reminder()->checking());
    advance(5 * kMinute);
    test::spin(std::chrono::milliseconds(400));
    EXPECT_EQ(calls.size(), 2);
}

TEST_F(Reach, ReminderWaitsForTheCoolDownAndIsSilentWhenMuted)
{
    setOrders(QJsonArray{order(u"o1"_s)});
    openDesk();
    chooseReminder(1);
    // A live alert has just sounded when the order's minute is up.
    deliver(QJsonArray{notification(u"n1"_s, u"طلب"_s)});
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1 && !screen->soundPlaying(); }));
    ASSERT_TRUE(screen->cooldownActive());
    advance(kMinute);
    ASSERT_TRUE(waitUntil([&] { return reminderBanner()->isVisible(); }));
    EXPECT_EQ(calls.size(), 1);
    // Once the cool-down is over the reminder rings.
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls.last().value(u"sound"_s), QVariant(true));

    // Muted: the next reminder only flashes the window, and starts no cool-down.
    ASSERT_TRUE(waitUntil([&] { return !screen->cooldownActive(); }));
    screen->findChild<QToolButton *>(u"soundToggle"_s)->click();
    advance(kMinute);
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 3; }));
    EXPECT_EQ(calls.last().value(u"sound"_s), QVariant(false));
    EXPECT_FALSE(screen->cooldownActive());
}

TEST_F(Reach, ReminderIsOffWhenChosenAndTheChoiceIsKeptForTheNextDesk)
{
    setOrders(QJsonArray{order(u"o1"_s)});
    openDesk();
    chooseReminder(0);
    advance(30 * kMinute);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(reminderBanner()->isVisible());
    EXPECT_FALSE(screen->reminder()->checking());

    screen.reset();
    openDesk();
    EXPECT_TRUE(screen->findChild<QAction *>(u"reminder_0"_s)->isChecked());
    EXPECT_EQ(screen->reminder()->minutes(), 0);

    // A value this version does not offer reads as the default.
    screen.reset();
    QSettings().setValue(shell::OrderReminder::settingsKey(), u"7"_s);
    openDesk();
    EXPECT_EQ(screen->reminder()->minutes(), 3);
}

TEST_F(Reach, ReminderNeverRingsOfflineAndCountsAgainForAnotherPharmacy)
{
    setOrders(QJsonArray{order(u"o1"_s)});
    openDesk();
    chooseReminder(1);
    advance(40'000);
    // Another pharmacy (its orders happen to look the same): its wait starts now.
    goOnline(u"ph2"_s);
    ASSERT_EQ(workspace.pharmacyId(), u"ph2"_s);
    advance(40'000);
    EXPECT_TRUE(calls.isEmpty());
    advance(20'000);
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));

    workspace.lock();
    advance(10 * kMinute);
    test::spin(std::chrono::milliseconds(400));
    EXPECT_EQ(calls.size(), 1);
    EXPECT_FALSE(reminderBanner()->isVisible());
}

// ---- The tray badge ------------------------------------------------------------------------

TEST_F(Reach, TrayBadgePaintsTheUnreadCountTellsTheCountsAndRaisesTheWindow)
{
    openDesk();
    // The desk makes an icon only where the system has a tray: Windows always has one, the
    // offscreen platform elsewhere none.
    EXPECT_EQ(screen->trayBadge()->trayIcon() != nullptr, QSystemTrayIcon::isSystemTrayAvailable());

    QWidget other;
    bool raised = false;
    shell::TrayBadge badge(
        workspace, [&] { raised = true; }, nullptr, true);
    ASSERT_TRUE(badge.trayIcon());
    EXPECT_EQ(badge.shownCount(), 0);
    setOrders(QJsonArray{order(u"o1"_s), order(u"o2"_s), order(u"o3"_s, u"ready"_s)});
    QJsonObject chat = notification(u"m1"_s, u"رسالة"_s);
    chat[u"type"_s] = u"message"_s;
    deliver(QJsonArray{chat, notification(u"n1"_s, u"a"_s), notification(u"n2"_s, u"b"_s)});
    EXPECT_EQ(badge.shownCount(), 3);
    EXPECT_EQ(badge.trayIcon()->toolTip(), u"سلفارو\nطلبات جديدة: 2\nرسائل غير مقروءة: 1"_s);

    emit badge.trayIcon()->activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(raised);
    emit badge.trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(raised);
}

TEST_F(Reach, TrayMessagesStandInForNotificationsAndTheirClickOpensTheNewestOrder)
{
    shell::TrayNotifier messages(std::chrono::milliseconds(100));
    // Without a tray icon nothing is shown, and nothing breaks.
    messages.show({u"طلب جديد"_s, u"سالم"_s, true, QStringList{u"ord-1"_s, u"n1"_s}});

    shell::TrayBadge badge(
        workspace, [] {}, nullptr, true);
    messages.setTrayIcon(badge.trayIcon());
    QList<QVariant> opened;
    QObject::connect(&messages, &platform::DesktopNotifier::actionInvoked,
                     [&](const QVariant &context) { opened.append(context); });
    messages.show({u"طلب جديد"_s, u"سالم • #ORD1"_s, true, QStringList{u"ord-1"_s, u"n1"_s}});
    messages.show({u"رسالة"_s, u"منى"_s, true, QStringList{u"ord-2"_s, u"n2"_s}});
    emit badge.trayIcon()->messageClicked();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toStringList(), (QStringList{u"ord-2"_s, u"n2"_s}));
    // A message without an order opens nothing.
    messages.show({u"طلب جديد"_s, {}, false, {}});
    emit badge.trayIcon()->messageClicked();
    EXPECT_EQ(opened.size(), 1);
}

TEST(TrayIcon, TheBadgeIsPaintedInTheCornerOnlyWhenSomethingIsUnread)
{
    QPixmap base(64, 64);
    base.fill(Qt::white);
    const QIcon icon(base);
    const QImage none = shell::badgedIcon(icon, 0).pixmap(64, 64).toImage();
    EXPECT_EQ(none.pixelColor(56, 8), QColor(Qt::white));
    const QColor error = ui::currentTheme().error;
    for (int count : {1, 42, 1000}) {
        const QImage badged = shell::badgedIcon(icon, count).pixmap(64, 64).toImage();
        // The badge's rim, inside the circle but clear of the digits.
        const QColor rim = badged.pixelColor(64 - 20, 3);
        EXPECT_LT(std::abs(rim.red() - error.red()) + std::abs(rim.green() - error.green()) +
                      std::abs(rim.blue() - error.blue()),
                  30)
            << count;
        EXPECT_EQ(badged.pixelColor(4, 60), QColor(Qt::white)) << count;
    }
}

} // namespace
