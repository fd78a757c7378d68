// The shell's real widgets on a real workspace against the local back end over HTTPS.
#include "api/rest_pharmacy_gateway.h"
#include "app_entry.h"
#include "channel/method_dispatcher.h"
#include "common/clock.h"
#include "common/fonts.h"
#include "common/timings.h"
#include "desk/order_action_dialogs.h"
#include "host_stand_in.h"
#include "memory_vault.h"
#include "platform/platform_texts.h"
#include "platform/session_vault.h"
#include "shell/desk_module.h"
#include "shell/login_screen.h"
#include "shell/password_reset_dialog.h"
#include "shell/pharmacy_app.h"
#include "shell/root_view.h"
#include "shell/sections.h"
#include "shell/workspace_screen.h"
#include "support/backend_suite.h"
#include "support/event_loop.h"
#include "support/test_services.h"
#include "ui/business_dialog.h"
#include "ui/empty_panel.h"
#include "ui/icons.h"
#include "workspace/pharmacy_workspace.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QCoroTask>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace selvaro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using selvaro::test::BackendProcess;
using selvaro::test::spin;
using selvaro::test::waitUntil;
using workspace::ConnectionPhase;
using selvaro::workspace::Action;

namespace {

Timings testTimings()
{
    Timings t;
    t.readRetryDelay = 50ms;
    t.actionTimeout = 5s;
    t.pollInterval = 1h;
    return t;
}

// One sign-in session of the whole program: vault, gateway, workspace and root view.
struct Program {
    explicit Program(test::MemoryVault &vault)
    {
        vault.install(dispatcher);
        messenger.setDispatcher(QLatin1String(channel::kSessionVaultChannel), &dispatcher);
        workspace = std::make_unique<workspace::PharmacyWorkspace>(
            std::make_unique<api::RestPharmacyGateway>(
                std::make_unique<platform::SessionVault>(&messenger),
                DeploymentSettings::fromEnvironment(), timings, SystemClock::instance()),
            timings, SystemClock::instance());
        app = std::make_unique<shell::PharmacyApp>(*workspace, services.services,
                                                   &shell::linkedDeskModule());
        app->resize(1280, 800);
        app->show();
    }
    ~Program()
    {
        if (workspace->phase() != ConnectionPhase::login)
            workspace->lock();
        spin(50ms);
        app.reset();
        waitUntil([&] { return !workspace->refreshing() && !workspace->sending(); }, 3s);
    }

    template <typename T>
    T *find(const QString &name) const
    {
        return app->findChild<T *>(name);
    }
    shell::LoginScreen *login() const { return qobject_cast<shell::LoginScreen *>(app->currentScreen()); }
    shell::WorkspaceScreen *desk() const { return qobject_cast<shell::WorkspaceScreen *>(app->currentScreen()); }

    Timings timings = testTimings();
    channel::MethodDispatcher dispatcher;
    channel::LocalMessenger messenger;
    test::TestServices services{&messenger, timings, SystemClock::instance()};
    std::unique_ptr<workspace::PharmacyWorkspace> workspace;
    std::unique_ptr<shell::PharmacyApp> app;
};

// Parameters, not lambda captures: they must outlive the coroutine's suspension.
QCoro::Task<> confirmThenMark(QWidget *context, bool *answered)
{
    co_await ui::confirm(context, QStringLiteral("تأكيد"), QStringLiteral("رسالة"));
    *answered = true;
}

// Each test builds its own program over the suite's back end (and may build more of them).
class Shell : public test::BackendSuiteTest
{
protected:
    void SetUp() override
    {
        BackendSuiteTest::SetUp();
        if (HasFatalFailure())
            return;
        program = std::make_unique<Program>(vault);
    }
    void TearDown() override
    {
        BackendSuiteTest::TearDown();
        program.reset();
    }

    void typeCredentials(const QString &email, const QString &password, bool remember = false)
    {
        auto *login = program->login();
        ASSERT_TRUE(login);
        login->findChild<QLineEdit *>(u"loginEmail"_s)->setText(email);
        login->findChild<QLineEdit *>(u"loginPassword"_s)->setText(password);
        login->findChild<QCheckBox *>(u"loginRemember"_s)->setChecked(remember);
    }

    void signInToDesk()
    {
        program->app->attach(false);
        typeCredentials(backend().email(), backend().password());
        QTest::keyClick(program->login()->findChild<QLineEdit *>(u"loginPassword"_s), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return program->desk() != nullptr; }, 20s))
            << qPrintable(workspace::phaseName(program->workspace->phase())) << " "
            << qPrintable(program->workspace->errorMessage());
    }

    // An action whose reply is lost: the desk locks, the operation stays pending, and after
    // reconnecting the desk is back with the operation to check.
    void leaveAPendingOperation()
    {
        auto &ws = *program->workspace;
        ASSERT_FALSE(ws.notifications().isEmpty());
        backend().admin("POST", u"faults/drop-next-reply"_s, {{u"action"_s, u"notification-read"_s}});
        ws.mutate(Action::notificationRead,
                  {{u"notificationId"_s, ws.notifications().first().value(u"id"_s).toString()}});
        ASSERT_TRUE(waitUntil([&] { return ws.phase() == ConnectionPhase::disconnected; }, 20s));
        ASSERT_TRUE(ws.pending().has_value());
        // The offline panel says why, and that an operation needs checking.
        ASSERT_TRUE(waitUntil([&] { return program->find<QLabel>(u"offlinePending"_s) != nullptr; }));
        EXPECT_TRUE(program->find<QLabel>(u"offlinePending"_s)->isVisible());
        EXPECT_EQ(program->find<QLabel>(u"offlineMessage"_s)->text(), ws.errorMessage());
        EXPECT_TRUE(program->find<QPushButton>(u"offlineReconnect"_s)->isEnabled());
        EXPECT_TRUE(program->find<QPushButton>(u"offlineSignOut"_s)->isEnabled());
        program->find<QPushButton>(u"offlineReconnect"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return program->desk() != nullptr; }, 20s));
    }

    test::MemoryVault vault;
    std::unique_ptr<Program> program;
};

TEST_F(Shell, StartsOnTheSignInScreenWithoutAStoredSession)
{
    program->app->attach(false);
    ASSERT_TRUE(waitUntil([&] { return vault.reads == 1; }));
    spin(200ms);
    ASSERT_TRUE(program->login());
    EXPECT_EQ(program->app->windowTitle(), u"سلفارو للصيدلية"_s);
    EXPECT_EQ(program->app->layoutDirection(), Qt::RightToLeft);
    EXPECT_FALSE(program->find<QLabel>(u"loginError"_s)->isVisibleTo(program->app.get()));
    // The pharmacist types the address at once; Tab goes on to the password.
    auto *email = program->find<QLineEdit>(u"loginEmail"_s);
    ASSERT_TRUE(waitUntil([&] { return email->hasFocus(); }, 2s));
    EXPECT_EQ(email->layoutDirection(), Qt::LeftToRight);
    QTest::keyClick(email, Qt::Key_Tab);
    auto *password = program->find<QLineEdit>(u"loginPassword"_s);
    EXPECT_TRUE(password->hasFocus());
    // The password starts hidden; the eye shows it and hides it again.
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    auto *eye = program->login()->findChild<QAction *>(u"loginShowPassword"_s);
    ASSERT_TRUE(eye);
    EXPECT_EQ(eye->toolTip(), u"إظهار كلمة المرور"_s);
    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->toolTip(), u"إخفاء كلمة المرور"_s);
    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

TEST_F(Shell, FailedSignInKeepsTheEmailAndShowsTheFailure)
{
    program->app->attach(false);
    typeCredentials(backend().email(), u"wrong-password"_s, true);
    QPointer<QLineEdit> password = program->find<QLineEdit>(u"loginPassword"_s);
    program->find<QPushButton>(u"loginSubmit"_s)->click();
    // The password leaves the field before anything else.
    if (password) {
        EXPECT_TRUE(password->text().isEmpty());
    }
    ASSERT_TRUE(waitUntil([&] {
        return program->workspace->phase() == ConnectionPhase::login
            && !program->workspace->errorMessage().isEmpty() && program->login();
    }, 20s));
    spin(100ms);
    // The address stays as typed and the password is typed again; the box starts off.
    auto *login = program->login();
    EXPECT_EQ(login->findChild<QLineEdit *>(u"loginEmail"_s)->text(), backend().email());
    auto *again = login->findChild<QLineEdit *>(u"loginPassword"_s);
    EXPECT_TRUE(again->text().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return again->hasFocus(); }, 2s));
    EXPECT_FALSE(login->findChild<QCheckBox *>(u"loginRemember"_s)->isChecked());
    auto *error = login->findChild<QLabel *>(u"loginError"_s);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), program->workspace->errorMessage());
    EXPECT_FALSE(vault.stored.has_value());

    // Both fields empty still signs in (and fails the same way).
    login->findChild<QLineEdit *>(u"loginEmail"_s)->clear();
    program->find<QPushButton>(u"loginSubmit"_s)->click();
    ASSERT_TRUE(waitUntil([&] {
        return program->workspace->phase() == ConnectionPhase::login && program->login();
    }, 20s));
    spin(100ms);
    EXPECT_TRUE(program->find<QLabel>(u"loginError"_s)->isVisible());
}

TEST_F(Shell, RestoringAStoredSessionWhileTheBackEndIsDownEndsOnTheOfflinePanel)
{
    // Its own back end, so this one can be stopped.
    BackendProcess own;
    QString error;
    ASSERT_TRUE(own.start(&error)) << qPrintable(error);
    own.applyEnvironment();
    {
        Program first(vault);
        first.app->attach(false);
        auto *login = first.login();
        login->findChild<QLineEdit *>(u"loginEmail"_s)->setText(own.email());
        login->findChild<QLineEdit *>(u"loginPassword"_s)->setText(own.password());
        login->findChild<QCheckBox *>(u"loginRemember"_s)->setChecked(true);
        login->signIn();
        ASSERT_TRUE(waitUntil([&] { return vault.stored.has_value(); }, 20s));
    }
    own.stop();

    program.reset();
    program = std::make_unique<Program>(vault);
    QStringList screens;
    shell::PharmacyApp *app = program->app.get();
    QObject watching; // goes before `screens` does
    QObject::connect(program->workspace.get(), &workspace::PharmacyWorkspace::changed, &watching, [&screens, app] {
        const QString name = app->currentScreen()->objectName();
        if (screens.isEmpty() || screens.last() != name)
            screens.append(name);
    });
    screens.append(program->app->currentScreen()->objectName());
    program->app->attach(false);
    ASSERT_TRUE(waitUntil([&] { return program->workspace->phase() == ConnectionPhase::disconnected; }, 30s))
        << qPrintable(workspace::phaseName(program->workspace->phase()));
    spin(100ms);
    EXPECT_EQ(screens, (QStringList{u"loginScreen"_s, u"connectingPage"_s, u"offlinePanel"_s}));
    auto *message = program->find<QLabel>(u"offlineMessage"_s);
    ASSERT_TRUE(message);
    EXPECT_FALSE(program->workspace->errorMessage().isEmpty());
    EXPECT_EQ(message->text(), program->workspace->errorMessage());
    backend().applyEnvironment();
}

TEST_F(Shell, LeavingTheDeskClosesEveryDialogAndEmptiesTheImageCache)
{
    signInToDesk();
    auto *desk = program->desk();
    bool answered = false;
    auto pending = confirmThenMark(desk, &answered);
    auto *plain = new QMessageBox(QMessageBox::Information, u"t"_s, u"m"_s, QMessageBox::Ok, program->app.get());
    plain->open();
    ASSERT_TRUE(waitUntil([&] { return ui::openBusinessDialogs().size() == 1; }));
    QPixmap picture(32, 32);
    picture.fill(Qt::red);
    QPixmapCache::insert(u"prescription:1"_s, picture);

    program->workspace->lock();
    QPixmap found;
    EXPECT_FALSE(QPixmapCache::find(u"prescription:1"_s, &found)); // emptied at once
    ASSERT_TRUE(waitUntil([&] { return ui::openBusinessDialogs().isEmpty() && answered; }));
    EXPECT_FALSE(plain->isVisible());
    EXPECT_EQ(program->app->currentScreen()->objectName(), u"offlinePanel"_s);
}

TEST_F(Shell, PendingOperationDisablesActionsButNotNavigation)
{
    signInToDesk();
    leaveAPendingOperation();
    auto *desk = program->desk();
    auto &ws = *program->workspace;
    ASSERT_FALSE(ws.canAct());
    EXPECT_FALSE(desk->findChild<QComboBox *>(u"pharmacyChooser"_s)->isEnabled());
    EXPECT_FALSE(desk->findChild<QPushButton *>(u"sidebarReport"_s)->isEnabled());
    EXPECT_TRUE(desk->findChild<QWidget *>(u"pendingBanner"_s)->isVisible());
    EXPECT_TRUE(desk->findChild<QPushButton *>(u"checkPendingButton"_s)->isEnabled());
    // Navigation stays: every section can still be chosen.
    for (int i = 0; i < shell::kSectionCount; ++i)
        EXPECT_TRUE(desk->findChild<QPushButton *>(u"section%1"_s.arg(i))->isEnabled()) << i;
    for (const char *name : {"bellButton", "soundToggle", "testSoundButton", "toneMenuButton"})
        EXPECT_TRUE(desk->findChild<QToolButton *>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(desk->findChild<QPushButton *>(u"sidebarTheme"_s)->isEnabled());

    desk->findChild<QToolButton *>(u"bellButton"_s)->click();
    EXPECT_EQ(desk->selectedSection(), 11);
    desk->findChild<QPushButton *>(u"section0"_s)->click();
    EXPECT_EQ(desk->selectedSection(), 0);
    const qint64 generation = ws.generation();
    const auto orders = ws.orders();
    desk->findChild<QPushButton *>(u"sidebarTheme"_s)->click();
    EXPECT_TRUE(program->app->darkMode());
    EXPECT_EQ(desk->findChild<QPushButton *>(u"sidebarTheme"_s)->text(), u"المظهر المضيء"_s);
    EXPECT_EQ(ws.generation(), generation); // the workspace and its data are untouched
    EXPECT_EQ(ws.orders(), orders);
    EXPECT_EQ(program->desk(), desk); // the theme does not rebuild the desk or its state
    EXPECT_EQ(desk->selectedSection(), 0);
    desk->findChild<QPushButton *>(u"sidebarTheme"_s)->click();

    // Checking the outcome settles it (the back end committed it) and frees the desk.
    desk->findChild<QPushButton *>(u"checkPendingButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] {
        return ws.canAct() && !desk->findChild<QWidget *>(u"pendingBanner"_s)->isVisible();
    }, 20s));
    EXPECT_TRUE(desk->findChild<QComboBox *>(u"pharmacyChooser"_s)->isEnabled());
    EXPECT_FALSE(desk->findChild<QWidget *>(u"pendingBanner"_s)->isVisible());
}

TEST_F(Shell, AnOperationTheBackEndNeverReceivedIsResentOnlyWhenAsked)
{
    signInToDesk();
    auto &ws = *program->workspace;
    const QString id = ws.notifications().first().value(u"id"_s).toString();
    // The action is lost before the back end carries it out: its outcome is "unknown".
    backend().admin("POST", u"faults/drop-next-action"_s, {{u"action"_s, u"notification-read"_s}});
    ws.mutate(Action::notificationRead, {{u"notificationId"_s, id}});
    ASSERT_TRUE(waitUntil([&] { return ws.phase() == ConnectionPhase::disconnected; }, 20s));
    const QString requestId = ws.pending()->requestId();
    ws.reconnect();
    ASSERT_TRUE(waitUntil([&] { return program->desk() != nullptr; }, 20s));
    auto *desk = program->desk();

    // Waiting changes nothing.
    desk->findChild<QPushButton *>(u"checkPendingButton"_s)->click();
    ASSERT_TRUE(waitUntil([] { return !ui::openBusinessDialogs().isEmpty(); }, 20s));
    auto *dialog = ui::openBusinessDialogs().first();
    EXPECT_EQ(dialog->objectName(), u"unknownOutcomeDialog"_s);
    dialog->findChild<QPushButton *>(u"unknownOutcomeWait"_s)->click();
    ASSERT_TRUE(waitUntil([] { return ui::openBusinessDialogs().isEmpty(); }));
    spin(200ms);
    ASSERT_TRUE(ws.pending().has_value());
    EXPECT_EQ(ws.pending()->requestId(), requestId);

    // Checking again and sending puts the same request through once.
    desk->findChild<QPushButton *>(u"checkPendingButton"_s)->click();
    ASSERT_TRUE(waitUntil([] { return !ui::openBusinessDialogs().isEmpty(); }, 20s));
    ui::openBusinessDialogs().first()->findChild<QPushButton *>(u"unknownOutcomeRetry"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !ws.pending().has_value() && ws.canAct(); }, 20s));
    const QJsonObject record = backend().admin("GET", u"actions?requestId="_s + requestId);
    EXPECT_EQ(record.value(u"applied"_s).toInt(), 1);
}

TEST_F(Shell, ChoosingAnotherPharmacyReconnectsToIt)
{
    signInToDesk();
    auto &ws = *program->workspace;
    const QString second = backend().pharmacyId(0, 1);
    auto *chooser = program->desk()->findChild<QComboBox *>(u"pharmacyChooser"_s);
    ASSERT_GE(chooser->count(), 2);
    EXPECT_EQ(chooser->currentData().toString(), ws.pharmacyId());
    const int index = chooser->findData(second);
    ASSERT_GE(index, 0);
    chooser->setCurrentIndex(index);
    Q_EMIT chooser->activated(index);
    ASSERT_TRUE(waitUntil([&] {
        return ws.phase() == ConnectionPhase::online && ws.pharmacyId() == second && program->desk();
    }, 20s));
    spin(100ms);
    auto *desk = program->desk();
    EXPECT_EQ(desk->findChild<QComboBox *>(u"pharmacyChooser"_s)->currentData().toString(), second);
    EXPECT_EQ(desk->findChild<QLabel *>(u"headerPharmacy"_s)->text(),
              desk->findChild<QComboBox *>(u"pharmacyChooser"_s)->currentText().trimmed());
}

TEST_F(Shell, SidebarReportSendsAReportWithoutAnOrder)
{
    signInToDesk();
    auto &ws = *program->workspace;
    auto *report = program->desk()->findChild<QPushButton *>(u"sidebarReport"_s);
    ASSERT_TRUE(report->isEnabled());
    report->click();
    desk::ReportDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (ui::BusinessDialog *d : ui::openBusinessDialogs())
            dialog = dialog ? dialog : qobject_cast<desk::ReportDialog *>(d);
        return dialog != nullptr;
    }));
    dialog->details()->setPlainText(u"تأخر تحديث الطلبات على الشاشة"_s);
    dialog->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return ws.lastResult().has_value() && !ws.sending(); }, 20s));
    const QString reportId = ws.lastResult()->value(u"reportId"_s).toString();
    const QJsonObject stored = backend().admin(
        "GET", u"records?kind=report&pharmacyId=%1&id=%2"_s.arg(ws.pharmacyId(), reportId)).value(u"record"_s).toObject();
    EXPECT_EQ(stored.value(u"category"_s).toString(), u"fraud"_s);
    EXPECT_FALSE(stored.contains(u"orderId"_s) && !stored.value(u"orderId"_s).isNull());
}

TEST_F(Shell, F5RefreshesWhileSendingThoughTheButtonsAreDisabled)
{
    signInToDesk();
    auto *desk = program->desk();
    auto &ws = *program->workspace;
    ASSERT_TRUE(waitUntil([&] { return !ws.refreshing(); }));
    backend().admin("POST", u"faults/path"_s, {{u"path"_s, u"health"_s}, {u"delayMs"_s, 1500}, {u"times"_s, 1}});
    ws.mutate(Action::notificationRead,
              {{u"notificationId"_s, ws.notifications().first().value(u"id"_s).toString()}});
    ASSERT_TRUE(ws.sending());
    EXPECT_FALSE(desk->findChild<QToolButton *>(u"refreshButton"_s)->isEnabled());
    EXPECT_FALSE(desk->findChild<QPushButton *>(u"sidebarSignOut"_s)->isEnabled());
    EXPECT_FALSE(desk->findChild<QWidget *>(u"livePill"_s)->isEnabled());
    EXPECT_TRUE(desk->findChild<QWidget *>(u"sendingProgress"_s)->isVisible());
    ASSERT_FALSE(ws.refreshing());
    QTest::keyClick(desk, Qt::Key_F5);
    EXPECT_TRUE(ws.refreshing());
    ASSERT_TRUE(waitUntil([&] { return !ws.sending(); }, 20s));
}

TEST_F(Shell, ResetDialogRefusesBadAddressesWithoutARequest)
{
    int sends = 0;
    auto *dialog = new shell::PasswordResetDialog(
        [&](QString) -> QCoro::Task<void> {
            ++sends;
            co_return;
        },
        {}, program->app.get());
    dialog->show();
    auto *email = dialog->findChild<QLineEdit *>(u"resetEmail"_s);
    const QString tooLong = QString(243, u'a') + u"@example.com"_s; // 255 characters
    ASSERT_EQ(tooLong.size(), 255);
    for (const QString &bad : {u"pharmacist@selvaro"_s, u"pharma cist@selvaro.ly"_s, tooLong, u""_s}) {
        email->setText(bad);
        QTest::keyClick(email, Qt::Key_Return);
        EXPECT_EQ(dialog->fieldError(), u"أدخل بريدًا إلكترونيًا صحيحًا"_s) << bad.size();
        EXPECT_TRUE(dialog->findChild<QLabel *>(u"resetFieldError"_s)->isVisible());
    }
    EXPECT_EQ(sends, 0);
    EXPECT_TRUE(shell::PasswordResetDialog::validEmail(QString(242, u'a') + u"@example.com"_s));
    dialog->closeNow();
    delete dialog;
}

TEST_F(Shell, ResetDialogSendsOnceTrimmedAndCannotBeClosedWhileSending)
{
    program->app->attach(false);
    const QJsonArray before = backend().admin("GET", u"outbox"_s).value(u"rows"_s).toArray();
    auto *login = program->login();
    login->findChild<QLineEdit *>(u"loginEmail"_s)->setText(u"  "_s + backend().email() + u"  "_s);
    backend().admin("POST", u"faults/path"_s,
                    {{u"path"_s, u"identity/v1/accounts:sendOobCode"_s}, {u"delayMs"_s, 800}, {u"times"_s, 1}});
    login->findChild<QPushButton *>(u"loginForgotPassword"_s)->click();
    ASSERT_TRUE(waitUntil([] { return ui::openBusinessDialogs().size() == 1; }));
    auto *dialog = qobject_cast<shell::PasswordResetDialog *>(ui::openBusinessDialogs().first());
    ASSERT_TRUE(dialog);
    auto *email = dialog->findChild<QLineEdit *>(u"resetEmail"_s);
    EXPECT_EQ(email->text(), backend().email()); // the initial address is trimmed
    QTest::keyClick(email, Qt::Key_Return);
    QTest::keyClick(email, Qt::Key_Return);
    ASSERT_TRUE(dialog->busy());
    EXPECT_FALSE(email->isEnabled());
    EXPECT_FALSE(dialog->findChild<QPushButton *>(u"resetCancel"_s)->isEnabled());
    EXPECT_FALSE(dialog->findChild<QPushButton *>(u"resetSubmit"_s)->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
    spin(50ms);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->closing());

    ASSERT_TRUE(waitUntil([&] { return dialog->sent(); }, 20s));
    EXPECT_FALSE(dialog->findChild<QPushButton *>(u"resetSubmit"_s)->isVisible());
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"resetCancel"_s)->text(), u"تم"_s);
    const QJsonArray after = backend().admin("GET", u"outbox"_s).value(u"rows"_s).toArray();
    EXPECT_EQ(after.size(), before.size() + 1);
    dialog->findChild<QPushButton *>(u"resetCancel"_s)->click();
    ASSERT_TRUE(waitUntil([] { return ui::openBusinessDialogs().isEmpty(); }));
}

bool fieldIconsDrawn(QWidget *window)
{
    auto *email = window->findChild<QLineEdit *>(u"loginEmail"_s);
    auto *eye = window->findChild<QAction *>(u"loginShowPassword"_s);
    return email && eye && !email->actions().isEmpty() &&
           !email->actions().first()->icon().isNull() && !eye->icon().isNull();
}

// A program whose desk module could not be loaded cannot reach the back end: instead of a
// sign-in that could never work it names the missing file, and attaching reads no vault.
TEST(DeskModuleMissing, TheProgramNamesTheFileAndReachesNothing)
{
    test::LocalVaultHost host;
    test::MemoryVault &vault = host.vault;
    channel::LocalMessenger &messenger = host.messenger;
    const Timings timings = testTimings();
    test::TestServices services{&messenger, timings, SystemClock::instance()};
    workspace::PharmacyWorkspace workspace(timings, SystemClock::instance());
    shell::PharmacyApp app(workspace, services.services, nullptr);
    ASSERT_TRUE(qobject_cast<shell::LoginScreen *>(app.currentScreen()));
    const QString file = u"/opt/selvaro/bin/data/libselvaro_desk.so"_s;
    app.setDeskModule(nullptr, file);
    app.attach(false);
    spin(100ms);
    auto *panel = qobject_cast<ui::EmptyPanel *>(app.currentScreen());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->message(), platform::programIncompleteText(file));
    EXPECT_TRUE(panel->message().contains(file));
    EXPECT_EQ(vault.reads, 0);
    EXPECT_FALSE(workspace.hasGateway());
}

// The program's own start: the sign-in screen's first frame comes before the vault is read and
// before the bold face and the icon font are registered; all of them follow that frame, and
// the screen's icons come with the icon font.
TEST(RootView, ReadsTheVaultAndAddsTheBoldFaceAfterTheFirstFrame)
{
    test::HostStandIn host;
    test::MemoryVault &vault = host.vault;
    QWidget &window = host.window;
    auto *layout = host.layout;
    const AppStartup &startup = host.startup;
    const bool boldBefore = QFontDatabase::styles(kFontFamily).contains(u"Bold"_s);
    const bool iconsBefore = ui::icons::loaded();
    layout->addWidget(shell::createRootView(startup, &shell::linkedDeskModule()));
    spin(50ms);
    EXPECT_EQ(vault.reads, 0);
    if (!boldBefore) {
        EXPECT_FALSE(QFontDatabase::styles(kFontFamily).contains(u"Bold"_s));
    }
    if (!iconsBefore) {
        EXPECT_FALSE(ui::icons::loaded());
        EXPECT_FALSE(fieldIconsDrawn(&window));
    }

    window.resize(1280, 720);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return vault.reads == 1; }));
    EXPECT_TRUE(QFontDatabase::styles(kFontFamily).contains(u"Bold"_s));
    EXPECT_TRUE(window.findChild<shell::LoginScreen *>());
    EXPECT_TRUE(ui::icons::loaded());
    EXPECT_TRUE(fieldIconsDrawn(&window));
    // At the window's opening size the whole card shows, down to the sign-up and support
    // links, without scrolling, with the bold face as without it.
    spin(50ms);
    auto *scroll = window.findChild<QScrollArea *>(u"loginScroll"_s);
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    auto *support = window.findChild<QWidget *>(u"loginSupport"_s);
    const QRect supportShown(support->mapTo(scroll->viewport(), QPoint()), support->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(supportShown));
    // A window too low for the card scrolls it.
    window.resize(1280, 600);
    spin(50ms);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
}

} // namespace
