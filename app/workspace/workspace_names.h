#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The names the workspace and its callers share with the back end, as enums. Each one's text
// is in one table (workspace_names.cpp), read only where a request or an event needs it.
namespace selvaro::workspace {

// What the workspace reads and keeps, in load order; each is read at the path of its name
// ("orders", "inventory", "chats", "finance", "notifications", "profile").
enum class Resource { orders, inventory, chats, finance, notifications, profile };
using Resources = QList<Resource>;

// The six, in load order.
const Resources &allResources();
QString resourcePath(Resource resource);
inline size_t qHash(Resource resource, size_t seed = 0)
{
    return ::qHash(int(resource), seed);
}

// What an "invalidate" event's "resource" (the back end's name of what changed) makes the
// workspace read again: a list of its own, or the finance for the settlements and cash returns
// ("returnRequests" both the orders and the finance). Empty or unknown: all six.
Resources resourcesInvalidatedBy(QStringView changed);

// The back end's actions; each is posted under its name, the enumerator's in kebab case
// ("returnRequest": "return-request") but for the refund.
enum class Action {
    quote,
    advance,
    complete, // the pickup
    cancel,
    report,
    returnRequest,
    returnReview,
    refund, // "return": the cash handed back
    notificationRead,
    notificationReadAll,
    inventory, // a stock item added or changed
    inventoryDelete,
    inventoryBatch,
    inventoryImage,
    productImage,
    shareProductImage,
    proposeLibraryImage,
    inventoryDecision,
    availability,
    message,
    profile,
};

QString actionName(Action action);
// None for a text that names no action.
std::optional<Action> actionNamed(QStringView name);

// The events of the live stream the workspace acts on; any other is ignored.
enum class StreamEvent { heartbeat, invalidate, rotate, locked };
std::optional<StreamEvent> streamEventNamed(QStringView name);

// What checking an operation whose reply was lost came to: carried out, refused, never seen
// by the back end ("unknown"), another status the back end has not settled yet, or no check
// was possible (offline, nothing pending, a send under way, or the check itself failed).
enum class OperationStatus { committed, rejected, unknown, unsettled, unavailable };
// The back end's "status" of an operation; any text but "committed", "rejected" and "unknown"
// is unsettled.
OperationStatus operationStatusNamed(QStringView status);

} // namespace selvaro::workspace
