#include "shell/pharmacy_app.h"

#include "platform/platform_texts.h"
#include "shell/desk_module.h"
#include "shell/login_screen.h"
#include "shell/offline_panel.h"
#include "ui/business_dialog.h"
#include "ui/empty_panel.h"
#include "ui/progress_ring.h"
#include "ui/theme.h"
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
                         const platform::Services &services, const DeskModule *desk,
                         QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_services(services), m_desk(desk)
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
    // The root state goes away: stop listening to the workspace (the connectivity watcher, a
    // child, goes with it).
    disconnect(&m_workspace, nullptr, this, nullptr);
}

void PharmacyApp::setDeskModule(const DeskModule *desk, const QString &missingFile)
{
    m_desk = desk;
    if (desk)
        return;
    // The sign-in screen cannot sign in without the module: it gives way to the message.
    m_deskMissing = missingFile;
    m_shownPhase.reset();
    _showPhase();
}

void PharmacyApp::attach(bool watchConnectivity)
{
    if (m_attached)
        return;
    m_attached = true;
    installQtTranslations();
    // Without the desk module there is no back end to reach.
    if (!m_desk)
        return;
    connect(&m_workspace, &workspace::PharmacyWorkspace::phaseChanged, this, &PharmacyApp::_guard);
    m_workspace.restore();
    if (watchConnectivity)
        m_desk->watchConnectivity(m_workspace, this);
}

void PharmacyApp::_guard()
{
    if (m_workspace.phase() == ConnectionPhase::online)
        return;
    closeOpenDialogsSoon();
    // Every decoded image cache is emptied now.
    QPixmapCache::clear();
    m_desk->clearImageCaches();
}

void PharmacyApp::_showPhase()
{
    const int phase = int(m_workspace.phase());
    if (m_shownPhase == phase && m_screen)
        return;
    m_shownPhase = phase;
    // The e-mail of a sign-in attempt comes back with a failure; once the desk opened, it is
    // forgotten.
    if (auto *login = qobject_cast<LoginScreen *>(m_screen.data()))
        m_typedEmail = login->email();
    if (m_workspace.phase() == ConnectionPhase::online)
        m_typedEmail.clear();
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
    if (!m_deskMissing.isEmpty())
        return new ui::EmptyPanel(platform::programIncompleteText(m_deskMissing),
                                  ui::icons::priorityHigh, this);
    switch (m_workspace.phase()) {
    case ConnectionPhase::login:
        return new LoginScreen(m_workspace, this, m_typedEmail);
    case ConnectionPhase::connecting:
        return connectingPage(this);
    case ConnectionPhase::online:
        // Online comes only through the back end, which the module brings.
        return m_desk->createDesk(m_workspace, m_darkMode, [this] { toggleTheme(); }, m_services,
                                  this);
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
    if (m_desk && m_screen)
        m_desk->setDeskDarkMode(m_screen, m_darkMode);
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
