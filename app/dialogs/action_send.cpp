#include "dialogs/action_send.h"

#include "workspace/pharmacy_workspace.h"

namespace selvaro::dialogs {

using namespace Qt::Literals::StringLiterals;
using workspace::ConnectionPhase;
using workspace::PharmacyWorkspace;

QString busyDeskText()
{
    return u"لا يمكن الإرسال الآن: عملية أخرى قيد التنفيذ أو التحقق. انتظر انتهاءها ثم أعد المحاولة."_s;
}

QCoro::Task<ui::BusinessDialog::SendOutcome> sendAction(PharmacyWorkspace &workspace,
                                                        workspace::Action action, QJsonObject body)
{
    if (workspace.phase() != ConnectionPhase::online)
        co_return ui::BusinessDialog::SendOutcome{};
    if (!workspace.canAct())
        co_return ui::BusinessDialog::SendOutcome{false, busyDeskText()};
    const bool done = co_await workspace.mutate(action, std::move(body));
    if (done)
        co_return ui::BusinessDialog::SendOutcome{true, {}};
    // A lost reply leaves the action pending (the desk checks it); a lock leaves the desk.
    if (workspace.phase() != ConnectionPhase::online || workspace.pending())
        co_return ui::BusinessDialog::SendOutcome{};
    // Said once, in the dialog that keeps the work.
    const QString refusal = workspace.errorMessage();
    workspace.clearErrorMessage();
    co_return ui::BusinessDialog::SendOutcome{false, refusal};
}

ui::BusinessDialog::Sender actionSender(PharmacyWorkspace &workspace, workspace::Action action)
{
    return [&workspace, action](QVariant value) {
        return sendAction(workspace, action, value.toJsonObject());
    };
}

} // namespace selvaro::dialogs
