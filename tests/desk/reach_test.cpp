#include "channel/method_dispatcher.h"
#include "common/clock.h"
#include "common/timings.h"
#include "notification_service.h"
#include "platform/freedesktop_notifier.h"
#include "scripted_gateway.h"
#include "shell/order_reminder.h"
#include "shell/tray_badge.h"
#include "shell/tray_notifier.h"
#include "shell/workspace_screen.h"
#include "support/event_loop.h"
#include "support/test_services.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "workspace/pharmacy_workspace.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace selvaro;
using namespace Qt::Literals::StringLiterals;
using selvaro::channel::PendingReply;
using selvaro::channel::Reply;
using selvaro::test::waitUntil;

namespace {

constexpr qint64 kMinute = 60'000;

QJsonObject notification(const QString &id, const QString &title, const QString &orderId = {},
                         const QString &patient = {})
{
    QJsonObject n{
        {u"id"_s, id}, {u"title"_s, title}, {u"type"_s, u"order_new"_s}, {u"read"_s, false}};
    if (!orderId.isEmpty())
        n[u"orderId"_s] = orderId;
    if (!patient.isEmpty())
        n[u"patientName"_s] = patient;
    return n;
}

QJsonObject order(const QString &id, const QString &status = u"pending"_s)
{
    return {{u"id"_s, id},
            {u"status"_s, status},
            {u"schemaVersion"_s, 2},
            {u"patientName"_s, u"سالم"_s}};
}

// The user's settings of this test run live in a folder of its own.
class SettingsFolder : public ::testing::Environment
{
public:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    }
    QTemporaryDir dir;
};
const auto *const kSettingsFolder = ::testing::AddGlobalTestEnvironment(new SettingsFolder);

// The desk on a scripted workspace whose clock moves by hand, the host's "alert" answered at
// once and recorded, and (for the notification cases) a private session bus.
class Reach : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        timings.reminderCheck = std::chrono::milliseconds(5);
        timings.alertSoundCooldown = std::chrono::milliseconds(1000);
        dispatcher.addMethod(u"alert"_s, [this](const QVariant &argument, PendingReply reply) {
            calls.append(argument.toMap());
            reply.send(Reply::success());
        });
        messenger.setDispatcher(QLatin1String(channel::kSessionVaultChannel), &dispatcher);
        gateway.replies[u"bootstrap"_s][u"pharmacies"_s] =
            QJsonArray{QJsonObject{{u"id"_s, u"ph1"_s}, {u"name"_s, u"صيدلية النخيل"_s}},
                       QJsonObject{{u"id"_s, u"ph2"_s}, {u"name"_s, u"صيدلية الواحة"_s}}};
        goOnline();
    }

    // The stream's first record brings the desk online.
    void goOnline(const QString &pharmacy = {})
    {
        workspace.reconnect(pharmacy);
        ASSERT_TRUE(gateway.stream);
        gateway.stream->push(u"heartbeat"_s);
        ASSERT_EQ(workspace.phase(), workspace::ConnectionPhase::online);
    }

    void openDesk()
    {
        screen = std::make_unique<shell::WorkspaceScreen>(
            workspace, false, [] {}, services.services);
        screen->resize(1280, 800);
        screen->show();
    }

    void deliver(const QJsonArray &rows)
    {
        gateway.setNotifications(rows);
        workspace.refresh({u"notifications"_s});
    }
    void setOrders(const QJsonArray &rows)
    {
        gateway.replies[u"orders"_s] =
            QJsonObject{{u"rows"_s, rows}, {u"nextCursor"_s, QJsonValue::Null}};
        workspace.refresh({u"orders"_s});
    }
    // Moves the clock and lets the reminder look at it.
    void advance(qint64 ms)
    {
        clock.advance(ms);
        test::spin(std::chrono::milliseconds(30));
    }
    void chooseReminder(int minutes)
    {
        screen->findChild<QAction *>(u"reminder_"_s + QString::number(minutes))->trigger();
    }
    QWidget *reminderBanner() const
    {
        return screen->findChild<QWidget *>(u"waitingOrdersBanner"_s);
    }

    Timings timings;
    ManualClock clock;
    test::ScriptedGateway gateway;
    workspace::PharmacyWorkspace workspace{gateway, timings, clock};
    channel::MethodDispatcher dispatcher;
    channel::LocalMessenger messenger;
    test::TestServices services{&messenger, timings, clock};
    std::unique_ptr<shell::WorkspaceScreen> screen;
    QList<QVariantMap> calls;
};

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
    EXPECT_EQ(text->text(), u"1 طلبات بانتظار التسعير منذ أكثر من 1 دقائق"_s);
    advance(10'000);
    ASSERT_TRUE(waitUntil(
        [&] { return text->text() == u"2 طلبات بانتظار التسعير منذ أكثر من 1 دقائق"_s; }));
    EXPECT_EQ(calls.size(), 1);

    // Every interval again while they wait, with the chosen tone.
    screen->setAlertTone(u"message"_s);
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

// ---- Desktop notifications -----------------------------------------------------------------

class Notifications : public Reach
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
        notifier = std::make_unique<platform::FreedesktopNotifier>(bus.connect(u"desk"_s));
        services.services.notifier = notifier.get();
        Reach::SetUp();
        openDesk();
        other.setObjectName(u"otherProgram"_s);
        other.resize(200, 100);
    }

    // The pharmacist looks at another program.
    void lookAway()
    {
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        ASSERT_FALSE(screen->windowActive());
    }

    test::PrivateBus bus;
    std::unique_ptr<platform::FreedesktopNotifier> notifier;
    QWidget other;
};

TEST_F(Notifications, InactiveWindowGetsOneNotificationPerBatchAndItsActionOpensTheOrder)
{
    test::NotificationService service(bus.connect(u"service"_s),
                                      {u"body"_s, u"body-markup"_s, u"actions"_s});
    ASSERT_TRUE(service.start());
    setOrders(QJsonArray{order(u"ord-000777"_s)});
    QPixmap appIcon(32, 32);
    appIcon.fill(Qt::green);
    QApplication::setWindowIcon(QIcon(appIcon));
    lookAway();

    // Two new items in one reply: one batch.
    deliver(QJsonArray{notification(u"n3"_s, u"طلب جديد بوصفة"_s, u"ord-000777"_s, u"منى <ب&ج>"_s),
                       notification(u"n4"_s, u"y"_s, u"ord-2"_s)});
    ASSERT_TRUE(waitUntil([&] { return service.calls.size() == 1; }));
    test::spin(std::chrono::milliseconds(50));
    ASSERT_EQ(service.calls.size(), 1);
    const auto &first = service.calls.first();
    EXPECT_EQ(first.summary, u"طلب جديد بوصفة"_s);
    // The service reads markup: the patient's name is escaped.
    EXPECT_EQ(first.body, u"منى &lt;ب&amp;ج&gt; • #000777\n+1 تنبيهات أخرى"_s);
    EXPECT_EQ(first.actions, (QStringList{u"open"_s, u"عرض الطلب"_s}));
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_TRUE(first.hints.contains(u"urgency"_s));
    // The program's icon travels as the "image-data" structure of the notification protocol.
    const auto image = first.hints.value(u"image-data"_s).value<QDBusArgument>();
    EXPECT_EQ(image.currentSignature(), u"(iiibiiay)"_s);
    int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray pixels;
    image.beginStructure();
    image >> width >> height >> stride >> alpha >> bits >> channels >> pixels;
    image.endStructure();
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(channels, 4);
    EXPECT_EQ(pixels.size(), stride * height);
    EXPECT_EQ(pixels.left(4), QByteArray::fromHex("00ff00ff")); // opaque green, RGBA
    QApplication::setWindowIcon(QIcon());

    // The next batch replaces it.
    deliver(QJsonArray{notification(u"n5"_s, u"رسالة"_s, u"ord-000777"_s),
                       notification(u"n3"_s, u"طلب جديد بوصفة"_s, u"ord-000777"_s),
                       notification(u"n4"_s, u"y"_s, u"ord-2"_s)});
    ASSERT_TRUE(waitUntil([&] { return service.calls.size() == 2; }));
    EXPECT_EQ(service.calls.last().replacesId, first.id);

    // Another program on the bus cannot use the action in the service's name.
    test::NotificationService intruder(bus.connect(u"intruder"_s));
    intruder.invoke(service.calls.last().id, u"open"_s, u"forged"_s);
    test::spin(std::chrono::milliseconds(100));
    EXPECT_TRUE(workspace.selectedOrderId().isEmpty());

    // "عرض الطلب" brings the window forward (with the service's activation token, as Wayland
    // asks) and opens the order.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    service.invoke(service.calls.last().id, u"open"_s, u"token-1"_s);
    ASSERT_TRUE(waitUntil([&] { return workspace.selectedOrderId() == u"ord-000777"; }));
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("token-1"));
    qunsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_EQ(screen->selectedSection(), 0);
    EXPECT_TRUE(waitUntil([&] { return screen->windowActive(); }));
    // focusOrder marks the notification read.
    EXPECT_TRUE(waitUntil([&] {
        return !gateway.posts.isEmpty() && gateway.posts.last().first == u"notification-read";
    }));
    EXPECT_EQ(gateway.posts.last().second.value(u"notificationId"_s), u"n5"_s);
}

TEST_F(Notifications, ActiveWindowGetsNoneAndAnAlertWithoutOrderOffersNoAction)
{
    test::NotificationService service(bus.connect(u"service"_s), {u"body"_s});
    ASSERT_TRUE(service.start());
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    deliver(QJsonArray{notification(u"n1"_s, u"a"_s)});
    deliver(QJsonArray{notification(u"n2"_s, u"b"_s, u"ord-9"_s, u"سالم"_s),
                       notification(u"n1"_s, u"a"_s)});
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));
    test::spin(std::chrono::milliseconds(100));
    EXPECT_TRUE(service.calls.isEmpty());

    lookAway();
    deliver(QJsonArray{notification(u"n3"_s, u"   "_s), notification(u"n2"_s, u"b"_s, u"ord-9"_s),
                       notification(u"n1"_s, u"a"_s)});
    ASSERT_TRUE(waitUntil([&] { return service.calls.size() == 1; }));
    EXPECT_EQ(service.calls.first().summary, u"طلب جديد"_s);
    EXPECT_TRUE(service.calls.first().actions.isEmpty());
    // An action of an older notification, or of another key, opens nothing.
    service.invoke(service.calls.first().id + 100, u"open"_s);
    service.invoke(service.calls.first().id, u"default"_s);
    test::spin(std::chrono::milliseconds(100));
    EXPECT_TRUE(workspace.selectedOrderId().isEmpty());
}

class LogCounter
{
public:
    LogCounter()
    {
        s_count = 0;
        s_previous = qInstallMessageHandler(&LogCounter::handle);
    }
    ~LogCounter() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && QByteArray(context.category) == "selvaro.platform.notifications")
            ++s_count;
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

TEST_F(Notifications, MissingFailingOrVanishingServiceCostsNothingAndIsLoggedOnce)
{
    LogCounter log;
    lookAway();
    setOrders(QJsonArray{order(u"ord-1"_s)});
    deliver(QJsonArray{notification(u"n0"_s, u"a"_s)});
    QJsonArray rows{notification(u"n0"_s, u"a"_s)};
    auto newBatch = [&](int i) {
        rows.prepend(notification(u"n%1"_s.arg(i), u"t%1"_s.arg(i), u"ord-1"_s));
        deliver(rows);
    };
    // Nobody owns the name: the desk goes on as before.
    newBatch(1);
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));
    test::spin(std::chrono::milliseconds(100));
    newBatch(2);
    ASSERT_TRUE(waitUntil([&] { return screen->floatingMessage()->text().contains(u"t2"_s); }));
    test::spin(std::chrono::milliseconds(100));

    // A service that comes later is used; one that answers with an error costs nothing.
    {
        test::NotificationService service(bus.connect(u"service"_s), {u"body"_s});
        ASSERT_TRUE(service.start());
        service.failNext = 1;
        newBatch(3);
        ASSERT_TRUE(waitUntil([&] { return service.failNext == 0; }));
        test::spin(std::chrono::milliseconds(50));
        EXPECT_TRUE(service.calls.isEmpty());
        newBatch(4);
        ASSERT_TRUE(waitUntil([&] { return service.calls.size() == 1; }));
        EXPECT_EQ(service.calls.first().summary, u"t4"_s);
    }
    // Gone again while the program runs.
    newBatch(5);
    ASSERT_TRUE(waitUntil([&] { return screen->floatingMessage()->text().contains(u"t5"_s); }));
    test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(log.count(), 1);
}

TEST(SystemNotifier, ReachesTheSessionBusOffTheInterfaceThreadAndKeepsTheNoticeMeanwhile)
{
    test::PrivateBus bus;
    ASSERT_TRUE(bus.started());
    test::NotificationService service(bus.connect(u"service"_s), {u"body"_s});
    ASSERT_TRUE(service.start());
    // The session bus of this process is the private one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const auto notifier = platform::makeSystemNotifier();
    notifier->show({u"طلب جديد"_s, u"سالم • #ABC123"_s, false, {}});
    notifier->show({u"طلب جديد"_s, u"منى • #XYZ789"_s, false, {}});
    ASSERT_TRUE(waitUntil([&] { return !service.calls.isEmpty(); }));
    test::spin(std::chrono::milliseconds(50));
    // Only the newest of the notices that waited is shown.
    ASSERT_EQ(service.calls.size(), 1);
    EXPECT_EQ(service.calls.first().body, u"منى • #XYZ789"_s);
    EXPECT_EQ(service.calls.first().appName, u"سلفارو"_s);
}

// ---- The tray badge ------------------------------------------------------------------------

TEST_F(Reach, TrayBadgePaintsTheUnreadCountTellsTheCountsAndRaisesTheWindow)
{
    openDesk();
    // The offscreen platform has no tray: the desk makes no icon.
    EXPECT_FALSE(screen->trayBadge()->trayIcon());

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
