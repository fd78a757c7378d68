// Renders the shell's and the desk's screens offscreen against the local back end's demo
// data, in light and dark, to PNG files for review by eye:
//   selvaro_screens OUTPUT_DIR
#include "api/rest_pharmacy_gateway.h"
#include "channel/method_dispatcher.h"
#include "common/clock.h"
#include "common/timings.h"
#include "ui/presentation.h"
#include "shell/workspace_screen.h"
#include "shell/login_screen.h"
#include "shell/password_reset_dialog.h"
#include "shell/pharmacy_app.h"
#include "support/backend_process.h"
#include "support/event_loop.h"
#include "support/test_services.h"
#include "memory_vault.h"
#include "workspace/pharmacy_workspace.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

using namespace selvaro;
using namespace Qt::Literals::StringLiterals;
using std::chrono::milliseconds;

namespace {

QString g_out;
int g_failures = 0;

void shoot(QWidget *widget, const QString &name)
{
    test::spin(milliseconds(350)); // layouts, the theme's fade and pending paints settle
    const QString path = QDir(g_out).filePath(name + u".png"_s);
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "screens: cannot write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// Both themes of the same moment.
void shootBoth(shell::PharmacyApp &app, QWidget *widget, const QString &name)
{
    shoot(widget, name + u"-light"_s);
    app.toggleTheme();
    shoot(widget, name + u"-dark"_s);
    app.toggleTheme();
    test::spin(milliseconds(300));
}

bool require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "screens: %s\n", what);
        ++g_failures;
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + u"/screens"_s;
    QDir().mkpath(g_out);

    test::BackendProcess backend;
    QString error;
    if (!backend.start(&error)) {
        std::fprintf(stderr, "screens: back end did not start: %s\n", qPrintable(error));
        return 1;
    }
    backend.applyEnvironment();

    Timings timings;
    channel::MethodDispatcher host; // a vault in memory and no sound: enough for the pictures
    test::MemoryVault vault;
    vault.install(host);
    // The alert sound "plays": the desk's messages are those of a working host.
    host.addMethod(u"alert"_s, [](const QVariant &, channel::PendingReply reply) {
        reply.send(channel::Reply::success());
    });
    channel::LocalMessenger messenger;
    messenger.setDispatcher(QLatin1String(channel::kSessionVaultChannel), &host);
    auto gateway = std::make_unique<api::RestPharmacyGateway>(
        &messenger, DeploymentSettings::fromEnvironment(), timings, SystemClock::instance());
    workspace::PharmacyWorkspace workspace(std::move(gateway), timings, SystemClock::instance());
    test::TestServices services(&messenger, timings, SystemClock::instance());
    shell::PharmacyApp app(workspace, services.services);
    app.resize(1280, 800);
    app.show();

    // Sign-in and the reset dialog.
    auto *login = qobject_cast<shell::LoginScreen *>(app.currentScreen());
    if (!require(login, "no sign-in screen"))
        return 1;
    shootBoth(app, &app, u"01-sign-in"_s);
    login->findChild<QLineEdit *>(u"loginEmail"_s)->setText(backend.email());
    login->openPasswordReset();
    test::spin(milliseconds(100));
    auto dialogs = ui::openBusinessDialogs();
    if (require(!dialogs.isEmpty(), "no reset dialog")) {
        shootBoth(app, dialogs.first(), u"02-reset-dialog"_s);
        dialogs.first()->closeNow();
    }

    // Connecting, then the desk.
    login->findChild<QLineEdit *>(u"loginPassword"_s)->setText(backend.password());
    login->signIn();
    test::spin(milliseconds(30));
    shootBoth(app, &app, u"03-connecting"_s);
    if (!require(test::waitUntil([&] { return workspace.phase() == workspace::ConnectionPhase::online; },
                                 std::chrono::seconds(30)),
                 "the desk did not come online")) {
        std::fprintf(stderr, "screens: phase %s, %s\n", qPrintable(workspace::phaseName(workspace.phase())),
                     qPrintable(workspace.errorMessage()));
        return 1;
    }

    // An operation whose reply is lost locks the desk with the operation kept.
    backend.admin("POST", u"faults/drop-next-reply"_s, {{u"action"_s, u"notification-read"_s}});
    QString someNotification;
    for (const QJsonObject &n : workspace.notifications()) {
        someNotification = n.value(u"id"_s).toString();
        break;
    }
    workspace.mutate(u"notification-read"_s, {{u"notificationId"_s, someNotification}});
    require(test::waitUntil([&] { return workspace.phase() == workspace::ConnectionPhase::disconnected; },
                            std::chrono::seconds(30)),
            "the lost reply did not lock the desk");
    shootBoth(app, &app, u"05-offline"_s);

    workspace.reconnect();
    require(test::waitUntil([&] { return workspace.phase() == workspace::ConnectionPhase::online; },
                            std::chrono::seconds(30)),
            "reconnect did not come online");
    // A patient places an order: a new notification becomes a live alert.
    backend.admin("POST", u"patient/order"_s,
                  {{u"pharmacyId"_s, workspace.pharmacyId()},
                   {u"items"_s, QJsonArray{QJsonObject{{u"name"_s, u"بانادول 500 ملغ"_s}, {u"quantity"_s, 2}}}},
                   {u"prescription"_s, true}});
    require(test::waitUntil([&] { return workspace.activeAlert().has_value(); }, std::chrono::seconds(30)),
            "no live alert arrived");
    test::spin(milliseconds(300));
    shootBoth(app, &app, u"04-desk-orders"_s);

    // The whole sidebar, on the notifications section.
    if (auto *desk = qobject_cast<shell::WorkspaceScreen *>(app.currentScreen())) {
        app.resize(1280, 1180);
        desk->selectSection(11);
        shootBoth(app, &app, u"06-desk-notifications"_s);
    }

    backend.stop();
    std::printf("screens: %d failure(s)\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
