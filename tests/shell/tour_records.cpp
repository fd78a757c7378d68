// The tour's moments of the messages screen, the pharmacy settings (owner and staff) and the
// application update's banner.
#include "records/messages_screen.h"
#include "records/pharmacy_settings.h"
#include "screen_tour.h"
#include "shell/pharmacy_app.h"
#include "shell/sections.h"
#include "shell/workspace_screen.h"
#include "support/backend_process.h"
#include "support/event_loop.h"
#include "workspace/auto_updater.h"
#include "workspace/pharmacy_workspace.h"

#include <QJsonDocument>
#include <QListView>

#include <cstdio>
#include <QPlainTextEdit>

using namespace selvaro;
using namespace selvaro::test;
using namespace Qt::Literals::StringLiterals;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

constexpr int kMessagesSection = 2;

// The desk's current section body as the screen it shows.
template<typename Screen>
Screen *bodyAs(ScreenTour &tour)
{
    QWidget *body = tour.desk() ? tour.desk()->body() : nullptr;
    if (!body)
        return nullptr;
    if (auto *screen = qobject_cast<Screen *>(body))
        return screen;
    return body->findChild<Screen *>();
}

} // namespace

SELVARO_TOUR_STEP("70-messages")
{
    auto &ws = tour.workspace();
    // The reply row is enabled once no operation waits for its outcome.
    if (ws.pending())
        QCoro::waitFor(ws.checkPending());
    tour.desk()->selectSection(kMessagesSection);
    auto *screen = bodyAs<records::MessagesScreen>(tour);
    if (!tour.require(screen != nullptr, "no messages screen") || !tour.require(!ws.chats().isEmpty(), "no chats"))
        return;
    const QString chatId = ws.chats().first().value(u"id"_s).toString();
    QCoro::waitFor(screen->openChat(chatId));
    // A patient writes in Latin letters beside the Arabic conversation.
    tour.backend().admin("POST", u"patient/message"_s,
                         {{u"pharmacyId"_s, ws.pharmacyId()}, {u"chatId"_s, chatId},
                          {u"text"_s, u"Do you have Augmentin 1g? I need two boxes please."_s}});
    waitUntil([&] {
        return !ws.messages().isEmpty() && ws.messages().last().value(u"text"_s).toString().startsWith(u"Do you"_s);
    }, seconds(10));
    screen->replyField()->setPlainText(u"نعم متوفر، السعر 45.500 د.ل للعلبة."_s);
    spin(milliseconds(100));
    tour.visit(&tour.app(), u"70-messages"_s);
}

SELVARO_TOUR_STEP("71-settings-owner")
{
    tour.desk()->selectSection(shell::kSettingsSection);
    spin(milliseconds(100));
    tour.require(bodyAs<records::PharmacySettings>(tour) != nullptr, "no settings screen");
    tour.visit(&tour.app(), u"71-settings-owner"_s);
}

SELVARO_TOUR_STEP("72-settings-staff")
{
    auto &ws = tour.workspace();
    const QString owned = ws.pharmacyId();
    // The second account's pharmacy, joined as staff for this moment.
    const QString other = tour.backend().pharmacyId(1, 0);
    const QJsonObject added = tour.backend().admin(
        "POST", u"memberships/add"_s,
        {{u"email"_s, tour.backend().email()}, {u"pharmacyId"_s, other}, {u"role"_s, u"staff"_s}});
    if (!tour.require(!added.contains(u"error"_s), "the staff membership was not added"))
        std::fprintf(stderr, "screens: %s\n", QJsonDocument(added).toJson(QJsonDocument::Compact).constData());
    // An operation still waiting for its outcome would bring the desk back to its pharmacy.
    if (ws.pending())
        QCoro::waitFor(ws.checkPending());
    QCoro::waitFor(ws.reconnect(other));
    if (!tour.require(waitUntil([&] { return ws.phase() == workspace::ConnectionPhase::online && ws.pharmacyId() == other; },
                                seconds(30)),
                      "the staff pharmacy did not come online")) {
        std::fprintf(stderr, "screens: on %s, pending %d\n", qPrintable(ws.pharmacyId()), int(ws.pending().has_value()));
        return;
    }
    tour.desk()->selectSection(shell::kSettingsSection);
    spin(milliseconds(100));
    auto *settings = bodyAs<records::PharmacySettings>(tour);
    tour.require(settings && !settings->editable(), "the staff form is editable");
    tour.visit(&tour.app(), u"72-settings-staff"_s);
    tour.backend().admin("POST", u"memberships/remove"_s, {{u"email"_s, tour.backend().email()}, {u"pharmacyId"_s, other}});
    QCoro::waitFor(ws.reconnect(owned));
    tour.require(waitUntil([&] { return ws.phase() == workspace::ConnectionPhase::online; }, seconds(30)),
                 "the owned pharmacy did not come back");
}

SELVARO_TOUR_STEP("73-update-banner")
{
    auto &ws = tour.workspace();
    workspace::UpdateState offer;
    offer.availableUpdate = QJsonObject{{u"version"_s, u"1.5.12"_s},
                                        {u"notes"_s, u"تحسين سرعة قائمة الطلبات وإصلاح طباعة الإيصالات."_s}};
    ws.setUpdate(offer);
    spin(milliseconds(100));
    tour.visit(&tour.app(), u"73-update-offer"_s);
    workspace::UpdateState progress = offer;
    progress.installingUpdate = true;
    progress.updateProgress = 0.42;
    ws.setUpdate(progress);
    spin(milliseconds(100));
    tour.visit(&tour.app(), u"74-update-progress"_s);
    workspace::UpdateState failed = offer;
    failed.updateError = workspace::UpdateTexts::fingerprintMismatch;
    ws.setUpdate(failed);
    spin(milliseconds(100));
    tour.visit(&tour.app(), u"75-update-error"_s);
    ws.setUpdate({});
}
