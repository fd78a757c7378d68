#pragma once

#include "ui/business_dialog.h"
#include "workspace/workspace_names.h"

#include <QString>

namespace selvaro::workspace {
class PharmacyWorkspace;
}

// Dialogs that send their own action through the workspace and stay open when it is refused.
namespace selvaro::dialogs {

// Hands the dialog's result (a JSON object) to the workspace's mutate as `action`.
ui::BusinessDialog::Sender actionSender(workspace::PharmacyWorkspace &workspace,
                                        workspace::Action action);

// What a mutate that answered came to: done, refused with the back end's message (the
// workspace is online with nothing pending; the message moves from the desk's error line into
// the dialog), or neither. When the desk cannot act at all, the dialog keeps its work and
// says why.
QCoro::Task<ui::BusinessDialog::SendOutcome> sendAction(workspace::PharmacyWorkspace &workspace,
                                                        workspace::Action action, QJsonObject body);

// The text a dialog shows when its action cannot go out because another one is under way.
QString busyDeskText();

} // namespace selvaro::dialogs
