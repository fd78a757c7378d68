#include "shell/root_view.h"

#include "app_entry.h"
#include "common/clock.h"
#include "common/deployment_settings.h"
#include "common/fonts.h"
#include "common/timings.h"
#include "platform/alert_client.h"
#include "platform/desktop_notifier.h"
#include "platform/photo_picker.h"
#include "shell/desk_module.h"
#include "shell/pharmacy_app.h"
#include "shell/tray_notifier.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "workspace/catalog_cache_store.h"
#include "workspace/pharmacy_workspace.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace selvaro::shell {

namespace {

// Runs `then` once, right after `widget` is first painted, that is when the window's first
// frame is on screen; or after `fallback` when it is never painted (a window started
// minimised).
class AfterFirstPaint final : public QObject
{
public:
    AfterFirstPaint(QWidget *widget, std::chrono::milliseconds fallback, std::function<void()> then)
        : QObject(widget), m_widget(widget), m_then(std::move(then))
    {
        widget->installEventFilter(this);
        QTimer::singleShot(fallback, this, &AfterFirstPaint::run);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            m_widget->removeEventFilter(this);
            // The frame is flushed once this paint event has been handled; the work then waits
            // for the event loop's next turn, so whatever else the frame brought comes first.
            QTimer::singleShot(0, this, &AfterFirstPaint::run);
        }
        return false;
    }

private:
    void run()
    {
        if (!m_then)
            return;
        m_widget->removeEventFilter(this);
        const std::function<void()> then = std::exchange(m_then, nullptr);
        then();
        deleteLater();
    }

    QWidget *m_widget;
    std::function<void()> m_then;
};

// For the start-up benchmark: the process ends once the orders list has painted rows, the
// moment a pharmacist with a remembered session first has the live desk before them. It
// watches paints only, and only when asked for.
class DeskLiveExit final : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_done)
            return false;
        auto *view = qobject_cast<QAbstractItemView *>(watched->parent());
        if (!view || view->viewport() != watched || view->objectName() != kOrdersList
            || !view->model() || view->model()->rowCount() == 0)
            return false;
        m_done = true;
        // Queued: the rows are painted and the frame handed over before the process ends.
        QMetaObject::invokeMethod(
            qApp,
            [] {
                std::fflush(nullptr);
                std::_Exit(0);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    static inline const QString kOrdersList = QStringLiteral("ordersList");
    bool m_done = false;
};

} // namespace

QWidget *createRootView(const AppStartup &startup, const DeskModule *linkedDesk)
{
    if (startup.arguments.contains(QLatin1String(kExitWhenDeskLiveOption)))
        qApp->installEventFilter(new DeskLiveExit(qApp));
    // What needs no font comes while the host may still be reading the font configuration:
    // the style, the palette and the style sheet.
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        ui::prepareTheme(*application, false);
    if (startup.awaitFontConfiguration)
        startup.awaitFontConfiguration();
    // The first frame needs the regular face only; see the end for the rest.
    registerFonts(startup.window, FontFaces::Regular);
    const Timings &timings = Timings::production();
    Clock &clock = SystemClock::instance();
    // The long-lived objects, once for the process. None of them is ever destroyed: they live
    // until the program ends. The workspace's gateway comes with the desk module.
    auto *workspace = new workspace::PharmacyWorkspace(timings, clock);
    auto *alerts = new platform::AlertClient(startup.messenger);
    auto *photos = new platform::PhotoPicker(startup.messenger);
    const bool testRun = !qEnvironmentVariableIsEmpty("SELVARO_TEST");
    // Test runs show nothing on the desktop of whoever runs them.
    platform::DesktopNotifier *notifier = nullptr;
    if (!testRun) {
        notifier = platform::makeSystemNotifier().release();
        if (!notifier)
            notifier = new TrayNotifier(timings.trayMessageDisplay);
    }
    const platform::Services services{
        deploymentSettings(), timings, clock, *alerts, *photos, testRun, notifier};
    workspace->setCatalogCache(new workspace::CatalogCacheStore(services.testRun));
    auto *app = new PharmacyApp(*workspace, services, nullptr, startup.window);
    app->setObjectName(QStringLiteral("applicationRoot"));
    // What the sign-in screen's first frame does not need follows that frame: the icon font
    // and the icons drawn with it, the bold face, the desk module with the back-end client,
    // Qt's own translations, the vault read (restore) and the connectivity monitor, whose
    // plug-in is loaded from disk. The sign-in screen shows while the vault is read anyway.
    // The icon font comes before the bold face, whose arrival has every widget measure its
    // text again.
    QObject *window = startup.window;
    channel::BinaryMessenger *messenger = startup.messenger;
    new AfterFirstPaint(app, timings.firstFrameFallback,
                        [app, window, workspace, messenger, linkedDesk, &timings, &clock] {
        ui::icons::available();
        registerFonts(window);
        app->restyleScreen();
        QString missing;
        const DeskModule *desk = linkedDesk ? linkedDesk : loadDeskModule(&missing);
        if (desk)
            desk->connectWorkspace(*workspace, messenger, timings, clock);
        app->setDeskModule(desk, missing);
        app->attach();
    });
    return app;
}

} // namespace selvaro::shell
