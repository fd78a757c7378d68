// What patients do from the web site and the patient app, as far as the desk sees it: new
// orders (some with a prescription photo), accepting or declining a quote, chat messages and
// return requests. The simulator and the admin path drive these.
#include "demo_names.h"
#include "service.h"

namespace selvaro::backend {
namespace {

// Builds a pending order from whatever the body gives and fills the gaps with demo data. The order
// is stored first, then the patient record, then the notification. The seed that drives the demo
// name, medical profile and prescription picture comes from the creation time and the id, so
// giving both again in the same build yields the same demo data.
json patientOrder(ActionContext &ctx, const json &body)
{
    const std::string pid = ctx.caller.pharmacyId;
    const std::string id = body.value("orderId", newId("ord"));
    const int64_t createdMillis = body.value("createdAtMillis", nowMillis());
    const uint32_t seed = static_cast<uint32_t>(createdMillis ^ std::hash<std::string>{}(id));
    const std::string patientName = body.value("patientName", demo::patientName(seed));
    // Derived from the name alone: the first 10 hex digits of its hash. Two orders under one name
    // therefore share a patient record, and patientMessage derives the same id for a new chat.
    const std::string patientId = body.value("patientId", "pt-" + sha256Hex(patientName).substr(0, 10));
    // The price starts at 0, and both timestamps come from createdMillis, so an order given an
    // earlier creation time carries that time throughout.
    json order = {{"id", id},
                  {"schemaVersion", body.value("schemaVersion", 2)},
                  {"status", "pending"},
                  {"patientId", patientId},
                  {"patientName", patientName},
                  {"createdAt", isoTime(createdMillis)},
                  {"updatedAt", isoTime(createdMillis)},
                  {"isPrescription", false},
                  {"items", json::array()},
                  {"totalPrice", 0},
                  {"notes", body.value("notes", "")},
                  {"returnedMillis", 0},
                  {"settlement", {{"returnedQuantities", json::object()}}},
                  {"medicalSnapshot", demo::medicalProfile(seed)}};
    if (body.contains("items") && body["items"].is_array()) {
        int n = 0;
        for (const json &line : body["items"]) {
            // The counter is raised before use, so lines are numbered L1, L2 and so on. A missing
            // price or inventoryId is stored as null, which keeps "not known" apart from 0.
            json l = {{"lineId", "L" + std::to_string(++n)},
                      {"name", line.value("name", "")},
                      {"quantity", line.value("quantity", 1)},
                      {"price", line.contains("price") ? line["price"] : json(nullptr)},
                      {"inventoryId", line.contains("inventoryId") ? line["inventoryId"] : json(nullptr)}};
            order["items"].push_back(l);
        }
    }
    if (body.value("prescription", false)) {
        // Pharmacy and order id make up the path, so each order has its own picture. The path is
        // kept on the order because the prescription route finds the picture through
        // prescriptionPath.
        const std::string path = "prescriptions/" + pid + "/" + id + ".png";
        ctx.service.saveObject(path, makePng(360, 480, seed), "image/png");
        order["isPrescription"] = true;
        order["prescriptionPath"] = path;
        order["prescriptionAi"] = demo::prescriptionAnalysis(seed);
    }
    putRecord(ctx.db, "order", pid, id, order);
    // Patients are stored under an empty pharmacy id, so one record serves all pharmacies, and an
    // existing one is not overwritten. A seed divisible by 3 gives a new patient a current
    // profile, made from seed + 7 rather than the seed of the order's snapshot.
    if (!getRecord(ctx.db, "patient", "", patientId))
        putRecord(ctx.db, "patient", "", patientId,
                  {{"id", patientId}, {"name", patientName},
                   {"medical", seed % 3 == 0 ? json(demo::medicalProfile(seed + 7)) : json(nullptr)}});
    // A null "medical" is removed rather than kept: the medical-profile route tests whether the
    // key is present, and falls back to the order's snapshot when it is absent.
    if (auto patient = getRecord(ctx.db, "patient", "", patientId); patient && (*patient)["medical"].is_null()) {
        patient->erase("medical");
        putRecord(ctx.db, "patient", "", patientId, *patient);
    }
    // The notification carries the order's creation time, not the current time, so it agrees with
    // an order given an earlier date.
    ctx.service.addNotification(pid, {{"type", order["isPrescription"] == true ? "new_prescription_order" : "new_order"},
                                      {"orderId", id},
                                      {"title", "طلب جديد"},
                                      {"body", "طلب جديد من " + patientName},
                                      {"createdAt", isoTime(createdMillis)}});
    ctx.invalidate("orders");
    ctx.invalidate("notifications");
    return {{"orderId", id}, {"status", "pending"}};
}

// Despite its name it checks for whatever status the caller passes, and so guards each step of the
// order's life. It returns a copy: changes are lost unless the caller stores them with putRecord.
json loadPending(ActionContext &ctx, const json &body, const char *status)
{
    const std::string id = textField(body, "orderId", 1, 128, "orderId required");
    // The lookup is limited to the caller's pharmacy, so another pharmacy's order id is answered
    // as missing.
    auto order = getRecord(ctx.db, "order", ctx.caller.pharmacyId, id);
    if (!order)
        throw notFound(msg::orderMissing);
    // An order without a status reads as "" and is refused as well.
    if (order->value("status", "") != status)
        throw precondition(std::string("order is not ") + status);
    return *order;
}

// Moves an order from "confirmed" to "patient_confirmed". A repeated accept, or a decline after
// it, fails in loadPending because the status is no longer "confirmed".
json patientAccept(ActionContext &ctx, const json &body)
{
    json order = loadPending(ctx, body, "confirmed");
    order["status"] = "patient_confirmed";
    order["patientConfirmedAt"] = isoNow();
    order["updatedAt"] = isoNow();
    putRecord(ctx.db, "order", ctx.caller.pharmacyId, order["id"], order);
    ctx.service.addNotification(ctx.caller.pharmacyId,
                                {{"type", "order_status"}, {"orderId", order["id"]},
                                 {"title", "وافق المريض على السعر"},
                                 {"body", order.value("patientName", "المريض") + " وافق على عرض السعر"}});
    ctx.invalidate("orders");
    ctx.invalidate("notifications");
    return {{"orderId", order["id"]}, {"status", "patient_confirmed"}};
}

// The counterpart of patientAccept, starting from the same "confirmed" status, so a quote gets one
// answer or the other. The result counts as cancelled in the sales report.
json patientDecline(ActionContext &ctx, const json &body)
{
    json order = loadPending(ctx, body, "confirmed");
    order["status"] = "cancelled";
    order["cancelReason"] = "رفض المريض عرض السعر";
    order["updatedAt"] = isoNow();
    putRecord(ctx.db, "order", ctx.caller.pharmacyId, order["id"], order);
    ctx.service.addNotification(ctx.caller.pharmacyId,
                                {{"type", "order_cancelled"}, {"orderId", order["id"]},
                                 {"title", "رفض المريض السعر"},
                                 {"body", order.value("patientName", "المريض") + " رفض عرض السعر"}});
    ctx.invalidate("orders");
    ctx.invalidate("notifications");
    return {{"orderId", order["id"]}, {"status", "cancelled"}};
}

// Adds a message to the chat named by chatId, or opens a new chat when none is given. The message
// is stored before the chat's summary fields (last message, time, unread count) are brought up to
// date.
json patientMessage(ActionContext &ctx, const json &body)
{
    const std::string pid = ctx.caller.pharmacyId;
    std::string chatId = body.value("chatId", "");
    // Read before anything is written, so a message without valid text leaves no empty chat
    // behind.
    const std::string text = textField(body, "text", 1, 2000, "text required");
    json chat;
    if (!chatId.empty()) {
        auto c = getRecord(ctx.db, "chat", pid, chatId);
        if (!c)
            throw notFound("chat not found");
        chat = *c;
    } else {
        const std::string name = body.value("patientName", demo::patientName(static_cast<uint32_t>(nowMillis())));
        chatId = newId("chat");
        chat = {{"id", chatId}, {"patientName", name},
                {"patientId", "pt-" + sha256Hex(name).substr(0, 10)}, {"createdAt", isoNow()},
                {"unreadCount", 0}};
    }
    json m = {{"id", newId("m")}, {"chatId", chatId}, {"senderId", chat.value("patientId", "patient")},
              {"senderRole", "patient"}, {"text", text}, {"createdAt", body.value("createdAt", isoNow())}};
    // The chat id passed last ties the message to its chat; the messages route lists by that same
    // id.
    putRecord(ctx.db, "message", pid, m["id"], m, chatId);
    chat["lastMessage"] = text;
    chat["updatedAt"] = m["createdAt"];
    // A new chat starts at 0, so its first message makes the count 1.
    chat["unreadCount"] = chat.value("unreadCount", 0) + 1;
    putRecord(ctx.db, "chat", pid, chatId, chat);
    // Comes after putRecord, because a new chat has no record to bump until then.
    bumpRecord(ctx.db, "chat", pid, chatId);
    // Setting "notify" to false leaves out the notification; the message and the unread count are
    // stored all the same.
    if (body.value("notify", true))
        ctx.service.addNotification(pid, {{"type", "chat_message"}, {"chatId", chatId},
                                          {"orderId", body.value("orderId", "")},
                                          {"title", "رسالة جديدة"},
                                          {"body", chat.value("patientName", "المريض") + ": " + text}});
    ctx.invalidate("chats");
    ctx.invalidate("notifications");
    return {{"chatId", chatId}, {"messageId", m["id"]}};
}

// Opens a return request for one unit of the order's first line. The order stays "completed"; it
// gains activeReturnRequestId, through which orderView attaches the request to a single order.
json patientReturnRequest(ActionContext &ctx, const json &body)
{
    json order = loadPending(ctx, body, "completed");
    // An order holds one open request at a time, and this field is the mark of it.
    if (!order.value("activeReturnRequestId", "").empty())
        throw precondition("a return request is already open");
    json items = json::array();
    int64_t refund = 0;
    for (const json &line : order["items"]) {
        // A price that cannot be read as a number adds nothing to the refund, but the line is
        // still requested.
        const auto price = numberValue(line.value("price", json(0)));
        refund += price ? toMillis(*price) : 0;
        items.push_back({{"lineId", line["lineId"]}, {"name", line.value("name", "")}, {"quantity", 1}});
        // Stops after the first line: an order with three lines still yields one item, with
        // quantity 1 and the refund of a single unit.
        break;
    }
    if (items.empty())
        throw precondition("nothing to return");
    const std::string id = newId("rr");
    json rr = {{"id", id}, {"orderId", order["id"]}, {"status", "pending"},
               {"reason", body.value("reason", "العبوة وصلت تالفة")}, {"items", items},
               {"refundMillis", refund}, {"createdAt", isoNow()},
               {"patientName", order.value("patientName", "")},
               {"medicineName", items[0].value("name", "")}, {"source", "patient"}};
    // The request is stored before the order points to it, so the pointer does not precede its
    // target.
    putRecord(ctx.db, "return_request", ctx.caller.pharmacyId, id, rr);
    order["activeReturnRequestId"] = id;
    order["updatedAt"] = isoNow();
    putRecord(ctx.db, "order", ctx.caller.pharmacyId, order["id"], order);
    ctx.service.addNotification(ctx.caller.pharmacyId,
                                {{"type", "return_request"}, {"orderId", order["id"]},
                                 {"title", "طلب استرجاع"},
                                 {"body", order.value("patientName", "المريض") + " طلب استرجاع صنف"}});
    ctx.invalidate("returnRequests");
    ctx.invalidate("notifications");
    return {{"returnRequestId", id}, {"status", "pending"}};
}

// Issues a pickup code for an order that is "ready". The order record itself is neither changed
// nor stored again.
json patientNewPickupCode(ActionContext &ctx, const json &body)
{
    json order = loadPending(ctx, body, "ready");
    return {{"orderId", order["id"]},
            {"code", ctx.service.issueCode(ctx.caller.pharmacyId, order["id"], "pickup", "", 4)}};
}

// Sets the status of a proposed product photo, "approved" unless the body names another. Any other
// status skips the copying and just updates the record. A refused photo throws before putRecord,
// so the stored proposal keeps its earlier status.
json approveSharedImage(ActionContext &ctx, const json &body)
{
    const std::string id = textField(body, "proposalId", 1, 128, "proposalId required");
    auto img = getRecord(ctx.db, "shared_image", "", id);
    if (!img)
        throw notFound("proposal not found");
    (*img)["status"] = body.value("status", "approved");
    if ((*img)["status"] == "approved") {
        // Approved photos move to the shared catalogue prefix, which marks them as approved.
        // Only a pharmacy's product photo is ever copied there: never a prescription or any
        // other stored object.
        const auto path = ctx.service.objectPathOf(img->value("imageUrl", ""));
        if (path && path->rfind(Service::pharmacyPhotoPrefix, 0) != 0
            && path->rfind(Service::sharedPhotoPrefix, 0) != 0)
            throw invalid("the proposed photo is not a product photo");
        // Without a path or readable bytes the image address stays as it was, and the approval is
        // still recorded.
        const auto bytes = path ? ctx.service.readObject(*path) : std::nullopt;
        if (bytes) {
            // A PNG file has the letters "PNG" in its second to fourth bytes. Whatever lacks them
            // is stored as JPEG, so the extension and content type follow the bytes and not the
            // old name.
            const bool png = bytes->size() > 4 && bytes->compare(1, 3, "PNG") == 0;
            (*img)["imageUrl"] = ctx.service.saveObject("product_images_v2/catalog/" + id + (png ? ".png" : ".jpg"),
                                                        *bytes, png ? "image/png" : "image/jpeg");
        }
    }
    putRecord(ctx.db, "shared_image", "", id, *img);
    return {{"proposalId", id}, {"status", (*img)["status"]}};
}

} // namespace

void registerPatientActions(Service &s)
{
    // Assigns the whole table at once, replacing any entries it held before. The keys are the
    // action names that callers use.
    s.patientActions = {
        {"order", patientOrder},
        {"accept", patientAccept},
        {"decline", patientDecline},
        {"message", patientMessage},
        {"return-request", patientReturnRequest},
        {"new-pickup-code", patientNewPickupCode},
        {"review-image", approveSharedImage},
    };
}

} // namespace selvaro::backend
