#include "screen_tour.h"

#include "api/rest_pharmacy_gateway.h"
#include "channel/method_dispatcher.h"
#include "common/clock.h"
#include "common/deployment_settings.h"
#include "common/timings.h"
#include "memory_vault.h"
#include "platform/session_vault.h"
#include "shell/desk_module.h"
#include "shell/login_screen.h"
#include "shell/pharmacy_app.h"
#include "shell/sections.h"
#include "shell/workspace_screen.h"
#include "support/backend_process.h"
#include "support/event_loop.h"
#include "support/test_services.h"
#include "ui/business_dialog.h"
#include "workspace/auto_updater.h"
#include "workspace/pharmacy_workspace.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QWidget>

#include <cstdio>
#include <map>
#include <string>

namespace selvaro::test {

using namespace Qt::Literals::StringLiterals;
using selvaro::workspace::Action;
using std::chrono::milliseconds;
using std::chrono::seconds;
using workspace::ConnectionPhase;

namespace {

std::map<std::string, TourStep> &registeredSteps()
{
    static std::map<std::string, TourStep> steps;
    return steps;
}

} // namespace

QList<QWidget *> shownWidgets(QWidget *root)
{
    QList<QWidget *> shown{root};
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (w->isVisibleTo(root))
            shown.append(w);
    }
    return shown;
}

TourStepRegistration::TourStepRegistration(const char *key, TourStep step)
{
    registeredSteps().emplace(key, step);
}

ScreenTour::ScreenTour(shell::PharmacyApp &app, workspace::PharmacyWorkspace &workspace,
                       BackendProcess &backend, Visitor visitor)
    : m_app(app), m_workspace(workspace), m_backend(backend), m_visitor(std::move(visitor))
{
}

shell::WorkspaceScreen *ScreenTour::desk() const
{
    if (m_workspace.phase() != ConnectionPhase::online)
        return nullptr;
    return qobject_cast<shell::WorkspaceScreen *>(m_app.currentScreen());
}

void ScreenTour::visit(QWidget *widget, const QString &name)
{
    m_visitor(widget, name + u"-light"_s);
    m_app.toggleTheme();
    m_visitor(widget, name + u"-dark"_s);
    m_app.toggleTheme();
    spin(milliseconds(300)); // the theme's fade ends before the next moment
}

bool ScreenTour::require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "screens: %s\n", what);
        ++m_failures;
    }
    return ok;
}

bool ScreenTour::run()
{
    auto online = [&] { return m_workspace.phase() == ConnectionPhase::online; };

    // Sign-in and the reset dialog.
    auto *login = qobject_cast<shell::LoginScreen *>(m_app.currentScreen());
    if (!require(login, "no sign-in screen"))
        return false;
    visit(&m_app, u"01-sign-in"_s);
    login->findChild<QLineEdit *>(u"loginEmail"_s)->setText(m_backend.email());
    login->openPasswordReset();
    spin(milliseconds(100));
    auto dialogs = ui::openBusinessDialogs();
    if (require(!dialogs.isEmpty(), "no reset dialog")) {
        visit(dialogs.first(), u"02-reset-dialog"_s);
        dialogs.first()->closeNow();
    }

    // Connecting, then the desk.
    login->findChild<QLineEdit *>(u"loginPassword"_s)->setText(m_backend.password());
    login->signIn();
    spin(milliseconds(30));
    visit(&m_app, u"03-connecting"_s);
    if (!require(waitUntil(online, seconds(30)), "the desk did not come online")) {
        std::fprintf(stderr, "screens: phase %s, %s\n", qPrintable(workspace::phaseName(m_workspace.phase())),
                     qPrintable(m_workspace.errorMessage()));
        return false;
    }

    // An operation whose reply is lost locks the desk with the operation kept.
    m_backend.admin("POST", u"faults/drop-next-reply"_s, {{u"action"_s, u"notification-read"_s}});
    QString someNotification;
    for (const QJsonObject &n : m_workspace.notifications()) {
        someNotification = n.value(u"id"_s).toString();
        break;
    }
    m_workspace.mutate(Action::notificationRead, {{u"notificationId"_s, someNotification}});
    require(waitUntil([&] { return m_workspace.phase() == ConnectionPhase::disconnected; }, seconds(30)),
            "the lost reply did not lock the desk");
    visit(&m_app, u"05-offline"_s);

    m_workspace.reconnect();
    if (!require(waitUntil(online, seconds(30)), "reconnect did not come online"))
        return false;
    // A patient places an order: a new notification becomes a live alert.
    m_backend.admin("POST", u"patient/order"_s,
                    {{u"pharmacyId"_s, m_workspace.pharmacyId()},
                     {u"items"_s, QJsonArray{QJsonObject{{u"name"_s, u"بانادول 500 ملغ"_s}, {u"quantity"_s, 2}}}},
                     {u"prescription"_s, true}});
    require(waitUntil([&] { return m_workspace.activeAlert().has_value(); }, seconds(30)),
            "no live alert arrived");
    spin(milliseconds(300));
    visit(&m_app, u"04-desk-orders"_s);

    // The whole sidebar, on the notifications section.
    if (require(desk() != nullptr, "no desk")) {
        m_app.resize(1280, 1180);
        desk()->selectSection(shell::kNotificationsSection);
        visit(&m_app, u"06-desk-notifications"_s);
        m_app.resize(1280, 800);
    }

    for (const auto &[key, step] : registeredSteps()) {
        if (!require(desk() != nullptr, "a step left the desk"))
            return false;
        desk()->selectSection(shell::kOrdersSection);
        step(*this);
    }
    return true;
}

int runScreenTour(ScreenTour::Visitor visitor)
{
    BackendProcess backend;
    QString error;
    if (!backend.start(&error)) {
        std::fprintf(stderr, "screens: back end did not start: %s\n", qPrintable(error));
        return 1;
    }
    backend.applyEnvironment();

    Timings timings;
    channel::MethodDispatcher host; // a vault in memory and no sound: enough for the pictures
    MemoryVault vault;
    vault.install(host);
    // The alert sound "plays": the desk's messages are those of a working host.
    host.addMethod(u"alert"_s, [](const QVariant &, channel::PendingReply reply) {
        reply.send(channel::Reply::success());
    });
    channel::LocalMessenger messenger;
    messenger.setDispatcher(QLatin1String(channel::kSessionVaultChannel), &host);
    auto gateway = std::make_unique<api::RestPharmacyGateway>(
        std::make_unique<platform::SessionVault>(&messenger), DeploymentSettings::fromEnvironment(),
        timings, SystemClock::instance());
    workspace::PharmacyWorkspace workspace(std::move(gateway), timings, SystemClock::instance());
    new workspace::UpdateController(workspace, deploymentSettings(), timings);
    TestServices services(&messenger, timings, SystemClock::instance());
    int failures = 0;
    {
        shell::PharmacyApp app(workspace, services.services, &shell::linkedDeskModule());
        app.resize(1280, 800);
        app.show();
        ScreenTour tour(app, workspace, backend, std::move(visitor));
        if (!tour.run())
            ++failures;
        failures += tour.failures();
        if (workspace.phase() != ConnectionPhase::login)
            workspace.lock();
        spin(milliseconds(50));
    }
    backend.stop();
    return failures;
}

} // namespace selvaro::test
