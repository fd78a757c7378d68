#include "reach_fixture.h"

#include <QTemporaryDir>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;
using selvaro::workspace::Resource;

namespace selvaro::test {

namespace {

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

} // namespace

QJsonObject notification(const QString &id, const QString &title, const QString &orderId,
                         const QString &patient)
{
    QJsonObject n{
        {u"id"_s, id}, {u"title"_s, title}, {u"type"_s, u"order_new"_s}, {u"read"_s, false}};
    if (!orderId.isEmpty())
        n[u"orderId"_s] = orderId;
    if (!patient.isEmpty())
        n[u"patientName"_s] = patient;
    return n;
}

QJsonObject order(const QString &id, const QString &status)
{
    return {{u"id"_s, id},
            {u"status"_s, status},
            {u"schemaVersion"_s, 2},
            {u"patientName"_s, u"سالم"_s}};
}

void Reach::SetUp()
{
    QSettings().clear();
    timings.reminderCheck = std::chrono::milliseconds(5);
    timings.alertSoundCooldown = std::chrono::milliseconds(1000);
    dispatcher.addMethod(u"alert"_s, [this](const QVariant &argument, channel::PendingReply reply) {
        calls.append(argument.toMap());
        reply.send(channel::Reply::success());
    });
    messenger.setDispatcher(QLatin1String(channel::kSessionVaultChannel), &dispatcher);
    gateway.replies[u"bootstrap"_s][u"pharmacies"_s] =
        QJsonArray{QJsonObject{{u"id"_s, u"ph1"_s}, {u"name"_s, u"صيدلية النخيل"_s}},
                   QJsonObject{{u"id"_s, u"ph2"_s}, {u"name"_s, u"صيدلية الواحة"_s}}};
    goOnline();
}

void Reach::goOnline(const QString &pharmacy)
{
    workspace.reconnect(pharmacy);
    ASSERT_TRUE(gateway.stream);
    gateway.stream->push(u"heartbeat"_s);
    ASSERT_EQ(workspace.phase(), workspace::ConnectionPhase::online);
}

void Reach::openDesk()
{
    screen = std::make_unique<shell::WorkspaceScreen>(
        workspace, false, [] {}, services.services);
    screen->resize(1280, 800);
    screen->show();
}

void Reach::deliver(const QJsonArray &rows)
{
    gateway.setNotifications(rows);
    workspace.refresh({Resource::notifications});
}

void Reach::setOrders(const QJsonArray &rows)
{
    gateway.replies[u"orders"_s] =
        QJsonObject{{u"rows"_s, rows}, {u"nextCursor"_s, QJsonValue::Null}};
    workspace.refresh({Resource::orders});
}

void Reach::advance(qint64 ms)
{
    clock.advance(ms);
    spin(std::chrono::milliseconds(30));
}

void Reach::chooseReminder(int minutes)
{
    screen->findChild<QAction *>(u"reminder_"_s + QString::number(minutes))->trigger();
}

QWidget *Reach::reminderBanner() const
{
    return screen->findChild<QWidget *>(u"waitingOrdersBanner"_s);
}

} // namespace selvaro::test
