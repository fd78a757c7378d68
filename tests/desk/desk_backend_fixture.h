#pragma once

// A signed-in workspace over the local back end for the desk's dialogs and the printed
// documents, with helpers that move a fresh order to the status a test needs through the
// back end's own actions and its patient side.
#include "support/event_loop.h"
#include "support/online_workspace.h"
#include "ui/business_dialog.h"

#include <QJsonArray>
#include <QUrlQuery>
#include <QWidget>

#include <memory>

namespace selvaro::test {

using namespace std::chrono_literals;

// With a parent widget for the dialogs, shown right to left.
class DeskBackend : public OnlineWorkspaceTest
{
public:
    using OnlineWorkspaceTest::ws; // for the tables of cases

    DeskBackend() { shortenStreamRecovery(); }

    void SetUp() override
    {
        OnlineWorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        context = std::make_unique<QWidget>();
        context->setLayoutDirection(Qt::RightToLeft);
        context->resize(900, 700);
        context->show();
    }

    void TearDown() override
    {
        for (ui::BusinessDialog *d : ui::openBusinessDialogs())
            d->closeNow();
        context.reset();
        spin(20ms);
        OnlineWorkspaceTest::TearDown();
    }

    QString pharmacy() const { return ws->pharmacyId(); }

    // An action straight to the back end, as another desk would send it.
    QJsonObject post(const QString &action, QJsonObject body)
    {
        body.insert(QStringLiteral("requestId"), ws->requestId());
        return QCoro::waitFor(gateway->post(action, pharmacy(), body));
    }
    QJsonObject order(const QString &id)
    {
        return QCoro::waitFor(gateway->get(QStringLiteral("orders/") + id, pharmacy()));
    }
    QString newOrder(QJsonArray items = {
                         QJsonObject{{QStringLiteral("name"), QStringLiteral("بانادول 500")},
                                     {QStringLiteral("quantity"), 3}},
                         QJsonObject{{QStringLiteral("name"), QStringLiteral("Amoxil 250mg")},
                                     {QStringLiteral("quantity"), 2}}})
    {
        const QJsonObject r = backend().admin(
            "POST", QStringLiteral("patient/order"),
            {{QStringLiteral("pharmacyId"), pharmacy()}, {QStringLiteral("items"), items}});
        return r.value(QStringLiteral("orderId")).toString();
    }
    void quote(const QString &id)
    {
        QJsonArray items;
        for (const QJsonValue &line : order(id).value(QStringLiteral("items")).toArray())
            items.append(QJsonObject{{QStringLiteral("name"), line[QStringLiteral("name")]},
                                     {QStringLiteral("quantity"), line[QStringLiteral("quantity")]},
                                     {QStringLiteral("price"), 4.5},
                                     {QStringLiteral("inventoryId"), QJsonValue()}});
        post(QStringLiteral("quote"),
             {{QStringLiteral("orderId"), id}, {QStringLiteral("items"), items}});
    }
    QString readyOrder()
    {
        const QString id = newOrder();
        quote(id);
        backend().admin(
            "POST", QStringLiteral("patient/accept"),
            {{QStringLiteral("pharmacyId"), pharmacy()}, {QStringLiteral("orderId"), id}});
        for (const char *status : {"preparing", "ready"})
            post(QStringLiteral("advance"),
                 {{QStringLiteral("orderId"), id},
                  {QStringLiteral("status"), QString::fromLatin1(status)}});
        return id;
    }
    // The newest unused code of the order ("pickup" or "return"), as the patient's app shows it.
    QString code(const QString &id, const QString &kind)
    {
        const QJsonObject r = backend().admin(
            "GET", QStringLiteral("codes?pharmacyId=%1&orderId=%2").arg(pharmacy(), id));
        QString found;
        for (const QJsonValue &row : r.value(QStringLiteral("rows")).toArray()) {
            if (row[QStringLiteral("kind")].toString() == kind &&
                !row[QStringLiteral("used")].toBool())
                found = row[QStringLiteral("code")].toString();
        }
        return found;
    }
    QString completedOrder()
    {
        const QString id = readyOrder();
        post(QStringLiteral("complete"),
             {{QStringLiteral("orderId"), id},
              {QStringLiteral("otpCode"), code(id, QStringLiteral("pickup"))},
              {QStringLiteral("paymentChannel"), QStringLiteral("card")},
              {QStringLiteral("paymentReceived"), true}});
        return id;
    }
    // How many times the back end carried out the request id (0 or 1).
    int applied(const QString &requestId)
    {
        const QJsonObject r =
            backend().admin("GET", QStringLiteral("actions?requestId=") + requestId);
        return r.value(QStringLiteral("applied")).toInt(-1);
    }
    // Refreshes the workspace's lists so a new order is among them.
    void reload() { QCoro::waitFor(ws->refresh()); }

    // The open dialog of that class, once it is there.
    template<typename Dialog> Dialog *openDialog()
    {
        Dialog *found = nullptr;
        waitUntil([&] {
            for (ui::BusinessDialog *d : ui::openBusinessDialogs()) {
                if (auto *typed = qobject_cast<Dialog *>(d); typed && !typed->closing())
                    found = typed;
            }
            return found != nullptr;
        });
        return found;
    }
    bool settled()
    {
        return waitUntil(
            [&] {
                return !ws->sending() && !ws->refreshing() && ui::openBusinessDialogs().isEmpty();
            },
            20s);
    }

    std::unique_ptr<QWidget> context;
};

} // namespace selvaro::test
