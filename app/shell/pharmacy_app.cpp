#include "shell/pharmacy_app.h"

#include "inventory/medicine_thumbnail.h"
#include "shell/offline_panel.h"
#include "ui/presentation.h"
#include "shell/login_screen.h"
#include "shell/workspace_screen.h"
#include "ui/theme.h"
#include "workspace/connectivity_monitor.h"
#include "workspace/pharmacy_workspace.h"

#include <QApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QPixmapCache>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

namespace selvaro::shell {

using namespace Qt::Literals::StringLiterals;
using workspace::ConnectionPhase;

const QString PharmacyApp::title = u"سلفارو للصيدلية"_s;
const QString PharmacyApp::connectingText = u"جارٍ التحقق من الجلسة والاتصال بالخادم…"_s;

namespace {

// Arabic everywhere, right to left.
void applyLocale()
{
    QLocale::setDefault(QLocale(QLocale::Arabic));
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

// Qt's own dialog texts in Arabic. No screen needs them before the first frame, so they
// come with the attachment.
void installQtTranslations()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto *translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Arabic), u"qtbase"_s, u"_"_s,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

QWidget *connectingPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(u"connectingPage"_s);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(new ui::ProgressRing(40, 4, page), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto *text = new QLabel(PharmacyApp::connectingText, page);
    text->setObjectName(u"connectingText"_s);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch(1);
    return page;
}

} // namespace

void clearImageCaches()
{
    QPixmapCache::clear();
    inventory::clearMedicineImageCache();
}

void closeOpenDialogsSoon()
{
    QTimer::singleShot(0, qApp, [] {
        // Menus and pop-ups first: they sit above any dialog.
        while (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
            if (QApplication::activePopupWidget() == popup)
                break;
        }
        for (ui::BusinessDialog *dialog : ui::openBusinessDialogs())
            dialog->closeNow();
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible())
                dialog->reject();
        }
    });
}

PharmacyApp::PharmacyApp(workspace::PharmacyWorkspace &workspace,
                         const platform::Services &services, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_services(services)
{
    setObjectName(u"pharmacyApp"_s);
    // The frame's title; the host's window keeps the title the host gave it.
    setWindowTitle(title);
    applyLocale();
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        ui::applyTheme(*app, m_darkMode);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(&m_workspace, &workspace::PharmacyWorkspace::phaseChanged, this, &PharmacyApp::_showPhase);
    _showPhase();
}

PharmacyApp::~PharmacyApp()
{
    // The root state goes away: stop listening to the system and to the workspace.
    if (m_connectivity)
        m_connectivity->stop();
    disconnect(&m_workspace, nullptr, this, nullptr);
}

void PharmacyApp::setConnectivityMonitor(workspace::ConnectivityMonitor *monitor)
{
    m_connectivity = monitor;
}

void PharmacyApp::attach(bool watchConnectivity)
{
    if (m_attached)
        return;
    m_attached = true;
    installQtTranslations();
    connect(&m_workspace, &workspace::PharmacyWorkspace::phaseChanged, this, &PharmacyApp::_guard);
    m_workspace.restore();
    if (!watchConnectivity)
        return;
    if (!m_connectivity) {
        m_ownedConnectivity = std::make_unique<workspace::ConnectivityMonitor>(m_workspace);
        m_connectivity = m_ownedConnectivity.get();
    }
    m_connectivity->start();
}

void PharmacyApp::_guard()
{
    if (m_workspace.phase() == ConnectionPhase::online)
        return;
    closeOpenDialogsSoon();
    clearImageCaches();
}

void PharmacyApp::_showPhase()
{
    const int phase = int(m_workspace.phase());
    if (m_shownPhase == phase && m_screen)
        return;
    m_shownPhase = phase;
    if (m_screen) {
        m_screen->hide();
        // Deleted later: we may be inside the workspace's notification right now.
        m_screen->deleteLater();
    }
    m_screen = _buildScreen();
    layout()->addWidget(m_screen);
    m_screen->show();
}

QWidget *PharmacyApp::_buildScreen()
{
    switch (m_workspace.phase()) {
    case ConnectionPhase::login:
        return new LoginScreen(m_workspace, this);
    case ConnectionPhase::connecting:
        return connectingPage(this);
    case ConnectionPhase::online:
        return new WorkspaceScreen(m_workspace, m_darkMode, [this] { toggleTheme(); },
                                         m_services, this);
    case ConnectionPhase::disconnected:
        return new OfflinePanel(m_workspace, this);
    }
    return new QWidget(this);
}

void PharmacyApp::restyleScreen()
{
    if (!m_screen)
        return;
    QList<QWidget *> widgets = m_screen->findChildren<QWidget *>();
    widgets.prepend(m_screen);
    for (QWidget *w : widgets) {
        if (w->metaObject()->indexOfSlot("restyle()") >= 0)
            QMetaObject::invokeMethod(w, "restyle");
    }
}

void PharmacyApp::toggleTheme()
{
    // The change fades in: a picture of the old frame lies over the new one and fades out.
    auto *overlay = new QLabel(this);
    overlay->setObjectName(u"themeTransition"_s);
    overlay->setPixmap(grab());
    overlay->setGeometry(rect());
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->show();
    overlay->raise();

    m_darkMode = !m_darkMode;
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        ui::applyTheme(*app, m_darkMode);
    if (auto *desk = qobject_cast<WorkspaceScreen *>(m_screen.data()))
        desk->setDarkMode(m_darkMode);
    // Whatever baked theme colours into itself (icons, painted badges) offers a restyle()
    // slot; the style sheet takes care of the rest.
    restyleScreen();

    auto *effect = new QGraphicsOpacityEffect(overlay);
    overlay->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", overlay);
    fade->setDuration(int(m_services.timings.themeAnimation.count()));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, overlay, &QObject::deleteLater);
    fade->start();
}

} // namespace selvaro::shell
