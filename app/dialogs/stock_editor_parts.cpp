#include "dialogs/stock_editor_parts.h"

#include "common/api_failure.h"
#include "workspace/pharmacy_workspace.h"

#include <QPushButton>

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;

void lockOnAccessFailure(workspace::PharmacyWorkspace &workspace, std::exception_ptr failure,
                         const std::function<void(QString)> &otherwise)
{
    const auto api = api::apiFailureOf(failure);
    if (api && api->locksWorkspace()) {
        workspace.lock(api->message());
        return;
    }
    otherwise(api ? api->message() : workspace::PharmacyWorkspace::defaultLockMessage);
}

void setOfflineTips(std::initializer_list<QPushButton *> buttons)
{
    const QString offline = u"فعّل الاتصال بالخادم أولًا."_s;
    for (QPushButton *button : buttons) {
        if (button)
            button->setToolTip(button->isEnabled() ? QString() : offline);
    }
}

} // namespace selvaro::inventory
