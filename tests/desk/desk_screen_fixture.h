#pragma once

// The desk frame as a pharmacist sees it, on a workspace signed in to the local back end:
// a WorkspaceScreen shown at 1280 by 800, with the orders section at hand.
#include "desk/orders_screen.h"
#include "shell/sections.h"
#include "shell/workspace_screen.h"
#include "support/online_workspace.h"
#include "support/test_services.h"
#include "ui/business_dialog.h"

#include <QStringList>

#include <memory>

namespace selvaro::test {

// The ids the orders list shows, in its order.
inline QStringList listedIds(const desk::OrdersListModel *model)
{
    QStringList out;
    for (const QJsonObject &o : model->orders())
        out.append(o.value(QStringLiteral("id")).toString());
    return out;
}

class DeskScreenTest : public OnlineWorkspaceTest
{
protected:
    void SetUp() override
    {
        OnlineWorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        screen = std::make_unique<shell::WorkspaceScreen>(*ws, false, [] {}, services->services);
        screen->resize(1280, 800);
        screen->show();
    }
    void TearDown() override
    {
        for (ui::BusinessDialog *d : ui::openBusinessDialogs())
            d->closeNow();
        screen.reset();
        OnlineWorkspaceTest::TearDown();
    }

    desk::OrdersScreen *orders()
    {
        screen->selectSection(shell::kOrdersSection);
        return qobject_cast<desk::OrdersScreen *>(screen->body());
    }

    std::unique_ptr<shell::WorkspaceScreen> screen;
};

} // namespace selvaro::test
