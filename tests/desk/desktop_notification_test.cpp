// Desktop notifications through the session bus: a bus and a notification service of the
// test's own (notification_service.h), on the desk of reach_fixture.h.
#include "notification_service.h"
#include "platform/freedesktop_notifier.h"
#include "reach_fixture.h"
#include "ui/floating_message.h"

#include <QApplication>
#include <QDBusArgument>
#include <QTest>

using namespace selvaro;
using namespace selvaro::test;
using namespace Qt::Literals::StringLiterals;

namespace {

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
    EXPECT_EQ(first.body, u"منى &lt;ب&amp;ج&gt; • #000777\nتنبيه آخر"_s);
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

} // namespace
