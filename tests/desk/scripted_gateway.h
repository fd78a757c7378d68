#pragma once

#include "support/immediate_gateway.h"

#include <QJsonArray>

// The immediate gateway with a signed-in pharmacy whose lists start empty, for the desk's
// edge cases a real back end cannot be made to produce on cue (several notification batches
// inside one event-loop turn).
namespace selvaro::test {

class ScriptedGateway final : public ImmediateGateway
{
public:
    ScriptedGateway()
    {
        replies[QStringLiteral("bootstrap")] = QJsonObject{
            {QStringLiteral("uid"), QStringLiteral("u1")},
            {QStringLiteral("pharmacies"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("ph1")},
                                    {QStringLiteral("name"), QStringLiteral("صيدلية النخيل")}}}}};
        const QJsonObject empty{{QStringLiteral("rows"), QJsonArray{}},
                                {QStringLiteral("nextCursor"), QJsonValue::Null}};
        for (const char *name : {"orders", "inventory", "chats", "notifications"})
            replies[QString::fromLatin1(name)] = empty;
        replies[QStringLiteral("finance")] = QJsonObject{};
        replies[QStringLiteral("profile")] = QJsonObject{};
        replies[QStringLiteral("health")] = QJsonObject{{QStringLiteral("ok"), true}};
    }

    void setNotifications(const QJsonArray &rows)
    {
        replies[QStringLiteral("notifications")] =
            QJsonObject{{QStringLiteral("rows"), rows}, {QStringLiteral("nextCursor"), QJsonValue::Null}};
    }
};

} // namespace selvaro::test
