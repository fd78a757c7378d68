#include "shell/desk_module.h"

#include "api/http_transport.h"
#include "api/rest_pharmacy_gateway.h"
#include "common/deployment_settings.h"
#include "platform/session_vault.h"
#include "shell/sections.h"
#include "shell/workspace_screen.h"
#include "workspace/auto_updater.h"
#include "workspace/connectivity_monitor.h"
#include "workspace/pharmacy_workspace.h"

#include <memory>
#include <utility>

namespace selvaro::shell {

namespace {

void connectWorkspace(workspace::PharmacyWorkspace &workspace, channel::BinaryMessenger *messenger,
                      const Timings &timings, Clock &clock)
{
    // The stored session is read next, and the back end's first request follows it: the TLS
    // backend loads meanwhile.
    api::HttpTransport::warmUpTls();
    workspace.setGateway(std::make_unique<api::RestPharmacyGateway>(
        std::make_unique<platform::SessionVault>(messenger), deploymentSettings(), timings, clock));
    // A child of the workspace, as long-lived as it.
    new workspace::UpdateController(workspace, deploymentSettings(), timings);
}

void watchConnectivity(workspace::PharmacyWorkspace &workspace, QObject *owner)
{
    auto *monitor = new workspace::ConnectivityMonitor(workspace, owner);
    monitor->start();
}

QWidget *createDesk(workspace::PharmacyWorkspace &workspace, bool darkMode,
                    std::function<void()> toggleTheme, const platform::Services &services,
                    QWidget *parent)
{
    return new WorkspaceScreen(workspace, darkMode, std::move(toggleTheme), services, parent);
}

void setDeskDarkMode(QWidget *desk, bool darkMode)
{
    if (auto *screen = qobject_cast<WorkspaceScreen *>(desk))
        screen->setDarkMode(darkMode);
}

} // namespace

const DeskModule &linkedDeskModule()
{
    static const DeskModule module{connectWorkspace, watchConnectivity, createDesk, setDeskDarkMode,
                                   clearScreenImageCaches};
    return module;
}

} // namespace selvaro::shell
