#include "workspace/workspace_names.h"

#include "common/enum_texts.h"

namespace selvaro::workspace {

namespace {

constexpr EnumText<Resource> resourceTexts[] = {
    {Resource::orders, u"orders"},
    {Resource::inventory, u"inventory"},
    {Resource::chats, u"chats"},
    {Resource::finance, u"finance"},
    {Resource::notifications, u"notifications"},
    {Resource::profile, u"profile"},
};

constexpr EnumText<Action> actionTexts[] = {
    {Action::quote, u"quote"},
    {Action::advance, u"advance"},
    {Action::complete, u"complete"},
    {Action::cancel, u"cancel"},
    {Action::report, u"report"},
    {Action::returnRequest, u"return-request"},
    {Action::returnReview, u"return-review"},
    {Action::refund, u"return"},
    {Action::notificationRead, u"notification-read"},
    {Action::notificationReadAll, u"notification-read-all"},
    {Action::inventory, u"inventory"},
    {Action::inventoryDelete, u"inventory-delete"},
    {Action::inventoryBatch, u"inventory-batch"},
    {Action::inventoryImage, u"inventory-image"},
    {Action::productImage, u"product-image"},
    {Action::shareProductImage, u"share-product-image"},
    {Action::proposeLibraryImage, u"propose-library-image"},
    {Action::inventoryDecision, u"inventory-decision"},
    {Action::availability, u"availability"},
    {Action::message, u"message"},
    {Action::profile, u"profile"},
};

constexpr EnumText<StreamEvent> streamEventTexts[] = {
    {StreamEvent::heartbeat, u"heartbeat"},
    {StreamEvent::invalidate, u"invalidate"},
    {StreamEvent::rotate, u"rotate"},
    {StreamEvent::locked, u"locked"},
};

constexpr EnumText<OperationStatus> operationStatusTexts[] = {
    {OperationStatus::committed, u"committed"},
    {OperationStatus::rejected, u"rejected"},
    {OperationStatus::unknown, u"unknown"},
};

} // namespace

const Resources &allResources()
{
    static const Resources all = [] {
        Resources out;
        for (const EnumText<Resource> &entry : resourceTexts)
            out.append(entry.value);
        return out;
    }();
    return all;
}

QString resourcePath(Resource resource)
{
    return textFor<Resource>(resourceTexts, resource);
}

Resources resourcesInvalidatedBy(QStringView changed)
{
    struct Invalidation {
        QStringView changed;
        Resources reread;
    };
    // The back end's names of what changed: the lists under their own names, and the records
    // that feed the finance.
    static const Invalidation table[] = {
        {u"orders", {Resource::orders}},
        {u"inventory", {Resource::inventory}},
        {u"chats", {Resource::chats}},
        {u"notifications", {Resource::notifications}},
        {u"profile", {Resource::profile}},
        {u"orderSettlements", {Resource::finance}},
        {u"cashReturns", {Resource::finance}},
        {u"pharmacySettlements", {Resource::finance}},
        {u"returnRequests", {Resource::orders, Resource::finance}},
    };
    for (const Invalidation &entry : table) {
        if (entry.changed == changed)
            return entry.reread;
    }
    return allResources();
}

QString actionName(Action action)
{
    return textFor<Action>(actionTexts, action);
}

std::optional<Action> actionNamed(QStringView name)
{
    return valueFor<Action>(actionTexts, name);
}

std::optional<StreamEvent> streamEventNamed(QStringView name)
{
    return valueFor<StreamEvent>(streamEventTexts, name);
}

OperationStatus operationStatusNamed(QStringView status)
{
    return valueFor<OperationStatus>(operationStatusTexts, status)
        .value_or(OperationStatus::unsettled);
}

} // namespace selvaro::workspace
