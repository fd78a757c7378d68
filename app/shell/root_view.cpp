#include "shell/root_view.h"

#include "api/rest_pharmacy_gateway.h"
#include "app_entry.h"
#include "common/clock.h"
#include "common/deployment_settings.h"
#include "common/fonts.h"
#include "common/timings.h"
#include "platform/alert_client.h"
#include "platform/photo_picker.h"
#include "shell/pharmacy_app.h"
#include "workspace/catalog_cache_store.h"
#include "workspace/pharmacy_workspace.h"

#include <QWidget>

namespace selvaro::shell {

QWidget *createRootView(const AppStartup &startup)
{
    registerFonts(startup.window);
    const Timings &timings = Timings::production();
    Clock &clock = SystemClock::instance();
    // The three long-lived objects, in this order, once for the process. None of them is
    // ever destroyed: they live until the program ends.
    auto gateway = std::make_unique<api::RestPharmacyGateway>(startup.messenger, deploymentSettings(),
                                                              timings, clock);
    auto *workspace = new workspace::PharmacyWorkspace(std::move(gateway), timings, clock);
    auto *alerts = new platform::AlertClient(startup.messenger);
    auto *photos = new platform::PhotoPicker(startup.messenger);
    const platform::Services services{deploymentSettings(), timings, clock, *alerts, *photos,
                                      !qEnvironmentVariableIsEmpty("SELVARO_TEST")};
    workspace->setCatalogCache(new workspace::CatalogCacheStore(services.testRun));
    auto *app = new PharmacyApp(*workspace, services, startup.window);
    app->setObjectName(QStringLiteral("applicationRoot"));
    app->attach();
    return app;
}

} // namespace selvaro::shell
