// The pharmacist's actions. Each validates everything before it changes anything, so a refusal
// leaves the data as it was (the caller rolls the transaction back), except where a refusal
// deliberately spends a try of a one-time code.
#include "reports.h"
#include "service.h"

#include <algorithm>
#include <regex>

namespace selvaro::backend {
namespace {

// The statuses cancel() accepts. A completed or cancelled order is not in the set, and neither is
// an order with no status, so each of those is refused as closed.
const std::set<std::string> activeStatuses = {"pending", "confirmed", "patient_confirmed",
                                              "preparing", "ready"};
// Shared by complete() for the incoming payment and refund() for the outgoing one, so a channel
// added here becomes valid in both. The match is exact and case-sensitive.
const std::set<std::string> paymentChannels = {"cash", "card", "bank_transfer", "other"};

// The lookup is keyed by the caller's pharmacy as well as the order id, so an id belonging to
// another pharmacy gives the same "not found" answer as an unknown one. The result is a copy:
// edits to it reach the database only through saveOrder().
json loadOrder(ActionContext &ctx, const json &body)
{
    const std::string id = textField(body, "orderId", 1, 128, "رقم الطلب مطلوب.");
    auto order = getRecord(ctx.db, "order", ctx.caller.pharmacyId, id);
    if (!order)
        throw notFound(msg::orderMissing);
    return *order;
}

// Orders of any schema but 2 are read-only. A record without the field reads as 0 and is refused
// too. The order actions that start from a status (quote, advance, complete, cancel,
// returnRequest) call this right after loading.
void requireCurrent(const json &order)
{
    if (order.value("schemaVersion", 0) != 2)
        throw precondition("هذا طلب قديم للاطلاع فقط ولا يقبل أي إجراء.");
}

// Writes the whole object back, so callers must pass the full order from loadOrder() with their
// edits applied, not a fragment. The order is taken by reference so that the caller's copy also
// carries the new updatedAt.
void saveOrder(ActionContext &ctx, json &order)
{
    order["updatedAt"] = isoNow();
    putRecord(ctx.db, "order", ctx.caller.pharmacyId, order["id"].get<std::string>(), order);
    ctx.invalidate("orders");
}

// The random tail keeps two saves within the same millisecond apart. Versions are compared for
// equality only, so nothing may rely on their order.
std::string newVersion()
{
    return "v" + std::to_string(nowMillis()) + "-" + randomHex(3);
}

// Optimistic locking that the client opts into: a missing or null expectedUpdateVersion skips the
// check. Otherwise it must equal the stored version exactly, and a value that is not a string
// counts as a conflict. The 409 tells the client to reload and redo its edit. The parameter what
// is the noun placed into that message.
void checkVersion(const json &body, const json &stored, const char *what)
{
    const auto it = body.find("expectedUpdateVersion");
    if (it == body.end() || it->is_null())
        return;
    if (!it->is_string() || it->get<std::string>() != stored.value("updateVersion", ""))
        throw ApiError(409, "aborted",
                       std::string("تغيّر ") + what
                           + " على الخادم بعد فتحه؛ أعد تحميله وراجع التعديلات ثم احفظ مجدداً.");
}

// Works like loadOrder(): scoped to the caller's pharmacy and returning a copy that must go
// through saveItem() to be stored.
json loadItem(ActionContext &ctx, const json &body)
{
    const std::string id = textField(body, "inventoryId", 1, 128, "رقم الصنف مطلوب.");
    auto item = getRecord(ctx.db, "inventory", ctx.caller.pharmacyId, id);
    if (!item)
        throw notFound("الصنف غير موجود في مخزون هذه الصيدلية.");
    return *item;
}

// Each save gives the item a fresh version, so a form opened before it fails checkVersion() when
// submitted. That includes the stock deduction in complete(). Callers that return updateVersion
// must read it after this call, or they hand the client a version that is already stale.
void saveItem(ActionContext &ctx, json &item)
{
    item["updateVersion"] = newVersion();
    item["updatedAt"] = isoNow();
    putRecord(ctx.db, "inventory", ctx.caller.pharmacyId, item["id"].get<std::string>(), item);
    ctx.invalidate("inventory");
}

// Checks a one-time code of an order. A wrong code spends one of its tries and the refusal
// keeps that change; an exhausted code refuses until a new one is issued.
void checkCode(ActionContext &ctx, const std::string &orderId, const std::string &kind,
               const std::string &subject, const std::string &given, const char *name)
{
    // Only the newest unused code for this order, kind and subject counts; an older unused one is
    // never compared. The subject ties a return code to one return request, so a code issued for
    // an earlier request does not open a later one.
    Stmt s(ctx.db.handle(), "SELECT id, code, tries_left FROM codes WHERE pharmacy_id=? AND "
                            "order_id=? AND kind=? AND subject=? AND used=0 ORDER BY id DESC LIMIT 1");
    s.bind(ctx.caller.pharmacyId, orderId, kind, subject);
    if (!s.step())
        throw precondition(std::string("لا يوجد ") + name + " صالح لهذا الطلب.");
    const int64_t id = s.integer(0);
    const std::string code = s.text(1);
    const int64_t tries = s.integer(2);
    // Checked before the comparison, so even the right code is refused once the tries are gone.
    if (tries <= 0)
        throw precondition(std::string("استُنفدت محاولات ") + name
                           + "؛ اطلب من المريض إصدار رمز جديد من التطبيق.");
    if (!constantTimeEquals(code, given)) {
        // Only a wrong code costs a try. A code that is missing or exhausted is refused above
        // without a write.
        Stmt u(ctx.db.handle(), "UPDATE codes SET tries_left=tries_left-1 WHERE id=?");
        u.bind(id);
        u.run();
        // The count was read before the update, hence the minus one: with 3 tries stored, a wrong
        // code leaves 2 and the message says 2.
        ApiError e(400, "invalid-code",
                   std::string(name) + " غير صحيح. المحاولات المتبقية: " + std::to_string(tries - 1) + ".");
        // Without this flag the rollback would give the try back and the limit would never be
        // reached. It keeps everything written so far in the action, so callers must run
        // checkCode() before any other write and after all their other validation.
        e.keepChanges = true;
        throw e;
    }
    // A matching code works once. If a later step of the same action throws, the rollback makes it
    // usable again.
    Stmt u(ctx.db.handle(), "UPDATE codes SET used=1 WHERE id=?");
    u.bind(id);
    u.run();
}

// Passing the same minimum and maximum to textField() demands an exact length. Only ASCII digits
// pass; Arabic-Indic digits are multi-byte in UTF-8 and their bytes fall outside '0' to '9'. The
// result stays text so that leading zeros survive the comparison in checkCode().
std::string digitsOnly(const json &body, const char *key, size_t length, const std::string &message)
{
    const std::string text = textField(body, key, length, length, message);
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw invalid(message);
    return text;
}

// The pattern runs first, so the fixed offsets below hit digits and stoi cannot throw. Month and
// day are then range-checked separately: "2025-13-01" has the right shape but is refused for month
// 13.
bool validDate(const std::string &text)
{
    static const std::regex pattern(R"(^\d{4}-\d{2}-\d{2}$)");
    if (!std::regex_match(text, pattern))
        return false;
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Returns a copy of the line, or a JSON null when nothing matches, which the caller must test. A
// numeric id is compared by its text form, so a stored 3 is found by "3". An id of any other type
// is treated as empty.
json findLine(const json &order, const std::string &lineId)
{
    for (const json &line : order.value("items", json::array())) {
        const json &id = line.value("lineId", json());
        const std::string text = id.is_string() ? id.get<std::string>() : id.is_number() ? id.dump() : "";
        if (text == lineId)
            return line;
    }
    return nullptr;
}

// ---- orders ----

json quote(ActionContext &ctx, const json &body)
{
    json order = loadOrder(ctx, body);
    requireCurrent(order);
    const std::string status = order.value("status", "");
    // A confirmed order may be quoted again, which replaces the earlier quote. Once the patient
    // has agreed, the status is patient_confirmed and the price can no longer change here.
    if (status != "pending" && status != "confirmed")
        throw precondition("لا يمكن تسعير الطلب في حالته الحالية.");
    const auto items = body.find("items");
    if (items == body.end() || !items->is_array() || items->empty() || items->size() > 60)
        throw invalid("أضف صنفاً واحداً على الأقل إلى عرض السعر (60 صنفاً كحد أقصى).");
    // Lines and total are built in locals, and the order is touched only after the loop, so a bad
    // line anywhere refuses the whole quote.
    json lines = json::array();
    int64_t total = 0;
    int n = 0;
    for (const json &item : *items) {
        if (!item.is_object())
            throw invalid("سطر غير صالح في عرض السعر.");
        ++n;
        const std::string name = nameField(item, "name", 1, 200, "اسم الصنف مطلوب في كل سطر.");
        const int64_t quantity = intField(item, "quantity", 1, 999, "الكمية يجب أن تكون عدداً صحيحاً من 1 إلى 999.");
        const double price = amountField(item, "price", 0.001, 100000, "السعر يجب أن يكون أكبر من صفر.");
        // Linking a line to stock is optional. An unlinked line keeps null here, and complete()
        // then deducts nothing for it.
        json inventoryId = nullptr;
        if (item.contains("inventoryId") && !item["inventoryId"].is_null()) {
            if (!item["inventoryId"].is_string())
                throw invalid("رابط المخزون غير صالح.");
            auto stock = getRecord(ctx.db, "inventory", ctx.caller.pharmacyId, item["inventoryId"]);
            if (!stock)
                throw invalid("الصنف المرتبط «" + name + "» غير موجود في المخزون.");
            // An item without an isActive field counts as active; only an explicit false refuses
            // it. Quarantined items are caught here because inventoryDecision() sets isActive to
            // false.
            if (stock->contains("isActive") && (*stock)["isActive"] == false)
                throw invalid("الصنف المرتبط «" + name + "» غير نشط في المخزون.");
            inventoryId = item["inventoryId"];
        }
        // The price becomes whole millis before it is multiplied, and the stored price is
        // converted back from that same integer, so the total matches the lines without
        // floating-point drift. A unit of 1250 with quantity 3 adds 3750.
        const int64_t unit = toMillis(price);
        total += unit * quantity;
        // Line ids are positions in this quote: L1, L2 and so on. They are assigned afresh on each
        // quote, and return requests later use them to name the lines.
        lines.push_back({{"lineId", "L" + std::to_string(n)}, {"name", name}, {"quantity", quantity},
                         {"price", fromMillis(unit)}, {"inventoryId", inventoryId}});
    }
    order["items"] = lines;
    order["totalPrice"] = fromMillis(total);
    // The integer total is stored beside the decimal one so that later arithmetic need not convert
    // the price back.
    order["totalMillis"] = total;
    order["status"] = "confirmed";
    order["quotedAt"] = isoNow();
    saveOrder(ctx, order);
    return {{"orderId", order["id"]}, {"status", "confirmed"}, {"totalPrice", order["totalPrice"]},
            {"totalMillis", total}};
}

// Permits exactly two steps, patient_confirmed to preparing and preparing to ready. Skipping a
// step or going back is refused, and so is any other target, since confirming, completing and
// cancelling have actions with checks of their own.
json advance(ActionContext &ctx, const json &body)
{
    json order = loadOrder(ctx, body);
    requireCurrent(order);
    const std::string target = textField(body, "status", 1, 40, "الحالة المطلوبة غير صالحة.");
    const std::string status = order.value("status", "");
    if (target == "preparing") {
        if (status != "patient_confirmed")
            throw precondition("يبدأ التجهيز بعد موافقة المريض على السعر فقط.");
    } else if (target == "ready") {
        if (status != "preparing")
            throw precondition("يصبح الطلب جاهزاً للاستلام بعد التجهيز فقط.");
    } else {
        throw invalid("الحالة المطلوبة غير صالحة.");
    }
    order["status"] = target;
    // Each step stamps its own field, so preparingAt is still there when readyAt is added.
    order[target == "ready" ? "readyAt" : "preparingAt"] = isoNow();
    // The pickup code comes into being when the order becomes ready, and complete() asks for one.
    // The length 4 and the kind "pickup" must agree with what complete() passes to digitsOnly()
    // and checkCode().
    if (target == "ready")
        ctx.service.issueCode(ctx.caller.pharmacyId, order["id"], "pickup", "", 4);
    saveOrder(ctx, order);
    return {{"orderId", order["id"]}, {"status", target}};
}

// Hands the order over: payment confirmed, code spent, status closed, stock deducted. All field
// checks come before checkCode(), so a forgotten payment channel or confirmation does not cost the
// patient's code a try.
json complete(ActionContext &ctx, const json &body)
{
    json order = loadOrder(ctx, body);
    requireCurrent(order);
    if (order.value("status", "") != "ready")
        throw precondition("لا يُسلَّم الطلب إلا وهو جاهز للاستلام.");
    const std::string channel = textField(body, "paymentChannel", 1, 40, "اختر وسيلة الدفع.");
    if (!paymentChannels.count(channel))
        throw invalid("وسيلة الدفع غير معروفة.");
    // A missing flag counts as not received, so the client has to send an explicit true.
    if (body.value("paymentReceived", false) != true)
        throw invalid("أكّد استلام المبلغ قبل تسليم الطلب.");
    const std::string code = digitsOnly(body, "otpCode", 4, "رمز الاستلام مكوّن من 4 أرقام.");
    checkCode(ctx, order["id"], "pickup", "", code, "رمز الاستلام");
    order["status"] = "completed";
    order["completedAt"] = isoNow();
    order["paymentChannel"] = channel;
    order["paymentReceived"] = true;
    // Stock drops at handover, not when the order is quoted or prepared. Lines with no stock link
    // are skipped.
    for (const json &line : order.value("items", json::array())) {
        if (!line.value("inventoryId", json()).is_string())
            continue;
        // An item deleted since the quote is passed over, so it cannot block the handover. Stock
        // stops at zero: 3 in stock and 5 sold leaves 0. The item is read again for each line, so
        // two lines for the same item add up: 10 in stock with lines of 3 and 4 ends at 3.
        if (auto item = getRecord(ctx.db, "inventory", ctx.caller.pharmacyId, line["inventoryId"])) {
            (*item)["stock"] = std::max<int64_t>(0, item->value("stock", 0) - line.value("quantity", 0));
            saveItem(ctx, *item);
        }
    }
    saveOrder(ctx, order);
    // Saving the order announces only "orders". The completed sale also changes the settlements
    // view, which clients load from the finance endpoint.
    ctx.invalidate("orderSettlements");
    // Total and commission are worked out for the answer; the commission is not written to the
    // order.
    const int64_t total = orderTotalMillis(order);
    return {{"orderId", order["id"]}, {"status", "completed"}, {"totalMillis", total},
            {"commissionMillis", commissionFor(total)}, {"paymentChannel", channel},
            {"completedAt", order["completedAt"]}};
}

// Allowed at any stage before completion. Stock needs no correction, because it is deducted only
// in complete().
json cancel(ActionContext &ctx, const json &body)
{
    json order = loadOrder(ctx, body);
    requireCurrent(order);
    if (!activeStatuses.count(order.value("status", "")))
        throw precondition("لا يمكن إلغاء طلب مغلق.");
    const std::string reason = textField(body, "reason", 2, 500, "اكتب سبب الإلغاء (حرفان على الأقل).");
    order["status"] = "cancelled";
    order["cancelReason"] = reason;
    order["cancelledAt"] = isoNow();
    // Retires the pickup code a ready order may have. checkCode() looks only at unused codes, so
    // it will no longer find one for this order.
    Stmt s(ctx.db.handle(), "UPDATE codes SET used=1 WHERE pharmacy_id=? AND order_id=? AND kind='pickup'");
    s.bind(ctx.caller.pharmacyId, order["id"].get<std::string>());
    s.run();
    saveOrder(ctx, order);
    return {{"orderId", order["id"]}, {"status", "cancelled"}};
}

// Files a complaint, optionally about an order. It does not call requireCurrent(), so an order of
// an older schema can still be reported.
json report(ActionContext &ctx, const json &body)
{
    static const std::set<std::string> categories = {"fraud", "payment", "medicine", "conduct",
                                                     "technical", "other"};
    const std::string category = textField(body, "category", 1, 40, "اختر نوع البلاغ.");
    if (!categories.count(category))
        throw invalid("نوع البلاغ غير معروف.");
    const std::string details = textField(body, "details", 5, 2000, "اكتب تفاصيل البلاغ (5 أحرف على الأقل).");
    json row = {{"id", newId("rp")}, {"category", category}, {"details", details},
                {"createdAt", isoNow()}, {"status", "received"}, {"uid", ctx.caller.uid}};
    // Loading the order proves that it exists in this pharmacy; just its id goes into the report.
    // An unknown order id refuses the report instead of dropping the link.
    if (body.contains("orderId") && !body["orderId"].is_null()) {
        json order = loadOrder(ctx, body);
        row["orderId"] = order["id"];
    }
    putRecord(ctx.db, "report", ctx.caller.pharmacyId, row["id"], row);
    return {{"reportId", row["id"]}, {"status", "received"}};
}

// Opens a return for a completed order. activeReturnRequestId on the order acts as a lock: while
// it is set no second request can be opened, and it is cleared when the request is rejected or
// refunded.
json returnRequest(ActionContext &ctx, const json &body)
{
    json order = loadOrder(ctx, body);
    requireCurrent(order);
    if (order.value("status", "") != "completed")
        throw precondition("يُسترجع الطلب بعد استلامه فقط.");
    if (!order.value("activeReturnRequestId", "").empty())
        throw precondition("يوجد طلب استرجاع مفتوح لهذا الطلب.");
    const std::string reason = textField(body, "reason", 2, 500, "أدخل سبب الاسترجاع");
    const auto items = body.find("items");
    if (items == body.end() || !items->is_array() || items->empty())
        throw invalid("اختر صنفاً واحداً على الأقل للاسترجاع.");
    // Maps a line id to the quantity already given back. refund() maintains it, and an order with
    // no returns yet reads as an empty map.
    const json returned = order.value("settlement", json::object()).value("returnedQuantities", json::object());
    json lines = json::array();
    int64_t refund = 0;
    std::set<std::string> seen;
    for (const json &item : *items) {
        if (!item.is_object())
            throw invalid("سطر استرجاع غير صالح.");
        // Ids may arrive as numbers or text. They are brought to the text form findLine() compares
        // with, which is also the key form of returnedQuantities.
        std::string lineId;
        if (item.contains("lineId") && item["lineId"].is_number())
            lineId = item["lineId"].dump();
        else
            lineId = textField(item, "lineId", 1, 64, "سطر الطلب غير معروف.");
        // Each entry is checked against the remaining quantity on its own, so repeats must be
        // refused: with 3 left, two entries of 2 for the same line would both pass and return 4.
        if (!seen.insert(lineId).second)
            throw invalid("سطر مكرر في طلب الاسترجاع.");
        const json line = findLine(order, lineId);
        if (line.is_null())
            throw invalid("سطر الطلب غير معروف.");
        // Earlier completed returns reduce what is left: 5 sold and 2 returned allows 1 to 3 now.
        // Once everything has been returned the upper bound is 0, below the minimum of 1, so no
        // quantity fits.
        const int64_t remaining = line.value("quantity", 0) - returned.value(lineId, 0);
        const int64_t quantity = intField(item, "quantity", 1, std::max<int64_t>(remaining, 0), "راجع الكمية المتبقية");
        // The price comes from the order line, not from the request, so the client cannot set the
        // refund. A price that cannot be read as a number adds nothing to it.
        const auto price = numberValue(line.value("price", json(0)));
        refund += (price ? toMillis(*price) : 0) * quantity;
        lines.push_back({{"lineId", lineId}, {"name", line.value("name", "")}, {"quantity", quantity}});
    }
    const std::string id = newId("rr");
    // The refund amount is fixed here, at the prices on the order. medicineName shows the first
    // returned line, which exists because an empty list was refused above.
    json rr = {{"id", id}, {"orderId", order["id"]}, {"status", "pending"}, {"reason", reason},
               {"items", lines}, {"refundMillis", refund}, {"createdAt", isoNow()},
               {"patientName", order.value("patientName", "")},
               {"medicineName", lines[0].value("name", "")}, {"source", "pharmacy"}};
    putRecord(ctx.db, "return_request", ctx.caller.pharmacyId, id, rr);
    order["activeReturnRequestId"] = id;
    saveOrder(ctx, order);
    ctx.invalidate("returnRequests");
    return {{"returnRequestId", id}, {"status", "pending"}, {"refundMillis", refund}};
}

// The requested id must be the one open on this order, which rules out requests that are already
// closed and requests of other orders. Because an id of at least one character is demanded, it
// cannot match the cleared field of an order with no open return.
json loadActiveRequest(ActionContext &ctx, const json &order, const json &body)
{
    const std::string id = textField(body, "returnRequestId", 1, 128, "رقم طلب الاسترجاع مطلوب.");
    if (order.value("activeReturnRequestId", "") != id)
        throw precondition("طلب الاسترجاع ليس الطلب المفتوح لهذا الطلب.");
    auto rr = getRecord(ctx.db, "return_request", ctx.caller.pharmacyId, id);
    if (!rr)
        throw notFound("طلب الاسترجاع غير موجود.");
    return *rr;
}

// Decides a pending request once; after that the status is no longer pending and a second review
// is refused. Edits go to local copies first, so a missing rejection reason leaves the stored
// request pending.
json returnReview(ActionContext &ctx, const json &body)
{
    json order = loadOrder(ctx, body);
    json rr = loadActiveRequest(ctx, order, body);
    if (rr.value("status", "") != "pending")
        throw precondition("طلب الاسترجاع ليس بانتظار المراجعة.");
    const std::string decision = textField(body, "status", 1, 20, "القرار غير صالح.");
    // The order keeps its activeReturnRequestId, which refund() needs to find the request. The
    // code is tied to this request's id, and its length of 6 must match the length refund()
    // demands.
    if (decision == "approved") {
        rr["status"] = "approved";
        ctx.service.issueCode(ctx.caller.pharmacyId, order["id"], "return", rr["id"], 6);
    } else if (decision == "rejected") {
        rr["status"] = "rejected";
        rr["rejectReason"] = textField(body, "reason", 2, 500, "أدخل سبب رفض الاسترجاع");
        // Releases the lock so that a new return can be requested for the same order.
        order["activeReturnRequestId"] = "";
        saveOrder(ctx, order);
    } else {
        throw invalid("القرار غير صالح.");
    }
    // Reached for both decisions; an unknown decision has thrown before any write.
    rr["reviewedAt"] = isoNow();
    putRecord(ctx.db, "return_request", ctx.caller.pharmacyId, rr["id"], rr);
    ctx.invalidate("returnRequests");
    return {{"returnRequestId", rr["id"]}, {"status", rr["status"]}};
}

// Pays out an approved request. It checks the confirmation, channel, reference and lines, then the
// code, and only then writes the request, the cash return and the order. checkCode() must stay
// ahead of those writes because a wrong code keeps whatever was changed before it.
json refund(ActionContext &ctx, const json &body)
{
    json order = loadOrder(ctx, body);
    json rr = loadActiveRequest(ctx, order, body);
    if (rr.value("status", "") != "approved")
        throw precondition("يُرد المبلغ بعد قبول طلب الاسترجاع فقط.");
    if (body.value("refundConfirmed", false) != true)
        throw invalid("أكّد رد المبلغ للمريض أولاً.");
    const std::string channel = textField(body, "refundChannel", 1, 40, "اختر طريقة رد المبلغ.");
    if (!paymentChannels.count(channel))
        throw invalid("طريقة رد المبلغ غير معروفة.");
    const std::string reference = textField(body, "receiptReference", 1, 120, "أدخل مرجع إيصال الرد.");
    const auto items = body.find("items");
    // The client repeats the approved lines so that a screen showing something else is caught.
    // Both sides are reduced to id and quantity before comparing, so extra fields such as the name
    // do not matter.
    json expected = json::array();
    for (const json &line : rr["items"])
        expected.push_back({{"lineId", line["lineId"]}, {"quantity", line["quantity"]}});
    json given = json::array();
    if (items != body.end() && items->is_array()) {
        for (const json &line : *items) {
            if (!line.is_object())
                throw invalid("أصناف الاسترجاع لا تطابق الطلب المعتمد.");
            json id = line.value("lineId", json());
            // returnRequest() stored numeric ids as text, so the same conversion is needed here or
            // equal lines would compare as different.
            given.push_back({{"lineId", id.is_number() ? json(id.dump()) : id},
                             {"quantity", line.value("quantity", json())}});
        }
    }
    // JSON arrays compare in order, so the lines must come in the sequence they were approved in,
    // with equal quantities. Approving 2 of L1 and sending 1 is refused. A missing list stays
    // empty and cannot match, since a request has at least one line.
    if (given != expected)
        throw invalid("أصناف الاسترجاع لا تطابق الطلب المعتمد.");
    const std::string code = digitsOnly(body, "otpCode", 6, "رمز الاسترجاع مكوّن من 6 أرقام.");
    checkCode(ctx, order["id"], "return", rr["id"], code, "رمز الاسترجاع");
    const int64_t amount = rr.value("refundMillis", 0);
    rr["status"] = "completed";
    rr["completedAt"] = isoNow();
    rr["receiptReference"] = reference;
    rr["refundChannel"] = channel;
    putRecord(ctx.db, "return_request", ctx.caller.pharmacyId, rr["id"], rr);
    // A separate record of the payout, linked to both the order and the request, with the names
    // copied in so it can be shown without loading either.
    json cash = {{"id", newId("cr")}, {"orderId", order["id"]}, {"returnRequestId", rr["id"]},
                 {"receiptReference", reference}, {"returnMillis", amount}, {"refundChannel", channel},
                 {"createdAt", isoNow()}, {"patientName", order.value("patientName", "")},
                 {"medicineName", rr.value("medicineName", "")}, {"status", "completed"}};
    putRecord(ctx.db, "cash_return", ctx.caller.pharmacyId, cash["id"], cash);
    json settlement = order.value("settlement", json::object());
    json returned = settlement.value("returnedQuantities", json::object());
    // Quantities accumulate over several returns: 2 of L1 earlier and 1 now makes 3.
    // returnRequest() subtracts this figure to find what may still be returned.
    for (const json &line : rr["items"]) {
        const std::string id = line["lineId"];
        returned[id] = returned.value(id, 0) + line["quantity"].get<int64_t>();
    }
    settlement["returnedQuantities"] = returned;
    order["settlement"] = settlement;
    order["returnedMillis"] = order.value("returnedMillis", 0) + amount;
    // Releases the lock, so lines with quantity left can go into another request.
    order["activeReturnRequestId"] = "";
    saveOrder(ctx, order);
    ctx.invalidate("returnRequests");
    ctx.invalidate("cashReturns");
    ctx.invalidate("orderSettlements");
    return {{"returnRequestId", rr["id"]}, {"status", "completed"}, {"returnMillis", amount},
            {"cashReturnId", cash["id"]}};
}

// ---- notifications ----

json notificationRead(ActionContext &ctx, const json &body)
{
    const std::string id = textField(body, "notificationId", 1, 128, "رقم الإشعار مطلوب.");
    auto n = getRecord(ctx.db, "notification", ctx.caller.pharmacyId, id);
    if (!n)
        throw notFound("الإشعار غير موجود.");
    (*n)["read"] = true;
    (*n)["readAt"] = isoNow();
    // Marking a notification that is already read succeeds as well and moves readAt to the new
    // time.
    putRecord(ctx.db, "notification", ctx.caller.pharmacyId, id, *n);
    ctx.invalidate("notifications");
    return {{"notificationId", id}};
}

// Takes no input, so the body is unnamed. Notifications already read are skipped, keep their
// original readAt and are left out of the count.
json notificationReadAll(ActionContext &ctx, const json &)
{
    int64_t count = 0;
    for (json &n : allRecords(ctx.db, "notification", ctx.caller.pharmacyId)) {
        if (n.value("read", false) == true)
            continue;
        n["read"] = true;
        n["readAt"] = isoNow();
        putRecord(ctx.db, "notification", ctx.caller.pharmacyId, n["id"], n);
        ++count;
    }
    ctx.invalidate("notifications");
    return {{"marked", count}};
}

// ---- stock ----

const std::set<std::string> productTypes = {"medicine", "cosmetics", "mother_baby"};

// Gives the display category used when an item has none. Anything other than the two named types
// gets the medicine label.
std::string typeLabel(const std::string &type)
{
    if (type == "cosmetics")
        return "الكوزماتيك والعناية بالبشرة";
    if (type == "mother_baby")
        return "رعاية الأم والطفل";
    return "أدوية ومستلزمات";
}

// Returns the form of the address the service resolved, not the text the client sent. Callers must
// store the returned value. An address the service does not recognise for this pharmacy refuses
// the action.
std::string ownImageUrl(ActionContext &ctx, const std::string &url)
{
    const auto stored = ctx.service.productPhotoUrl(url, ctx.caller.pharmacyId);
    if (!stored)
        throw invalid("عنوان الصورة ليس صورة منتج مرفوعة من هذه الصيدلية أو صورة معتمدة من المكتبة.");
    return *stored;
}

// Shared by create, edit and batch import. An absent key leaves the field alone, but when
// creating, name, stock and selling price are required. The item is the caller's copy and is
// changed step by step, so it may be half updated when this throws; callers must save only after
// it returns.
void applyItemFields(ActionContext &ctx, json &item, const json &body, bool creating)
{
    // Null clears the field to empty text, while an absent key keeps it. The limit is measured
    // after trimming and in code points, so Arabic letters count once each and not per UTF-8 byte.
    auto textOpt = [&](const char *key, size_t max) {
        if (!body.contains(key))
            return;
        if (body[key].is_null()) {
            item[key] = "";
            return;
        }
        if (!body[key].is_string() || codePoints(trim(body[key].get<std::string>())) > max)
            throw invalid(std::string("قيمة غير صالحة للحقل ") + key + ".");
        item[key] = trim(body[key].get<std::string>());
    };
    // Both names are accepted for the field; medicineName wins when both are sent, and the value
    // is stored under that key only.
    if (creating || body.contains("medicineName") || body.contains("name")) {
        const char *key = body.contains("medicineName") ? "medicineName" : "name";
        item["medicineName"] = nameField(body, key, 2, 200, "اسم الصنف مطلوب (حرفان على الأقل).");
    }
    for (const char *key : {"barcode", "strength", "dosageForm", "packSize", "manufacturer",
                            "batchNumber", "offerLabel", "category"})
        textOpt(key, 200);
    textOpt("description", 2000);
    if (creating || body.contains("stock"))
        item["stock"] = intField(body, "stock", 0, 1000000, "الكمية يجب أن تكون عدداً صحيحاً غير سالب.");
    if (creating || body.contains("sellingPrice") || body.contains("price")) {
        const char *key = body.contains("sellingPrice") ? "sellingPrice" : "price";
        const double price = amountField(body, key, 0.001, 1000000, "سعر البيع يجب أن يكون أكبر من صفر.");
        item["sellingPrice"] = price;
        // The price is kept under both keys, and the two must stay equal because readers may use
        // either one.
        item["price"] = item["sellingPrice"];
    }
    // Null means the cost is unknown and removes the key. dailySalesRate below differs: there null
    // is stored, as it is in a new item.
    if (body.contains("costPrice")) {
        if (body["costPrice"].is_null())
            item.erase("costPrice");
        else
            item["costPrice"] = amountField(body, "costPrice", 0, 1000000, "سعر التكلفة غير صالح.");
    }
    if (body.contains("dailySalesRate")) {
        if (body["dailySalesRate"].is_null())
            item["dailySalesRate"] = nullptr;
        else
            item["dailySalesRate"] = amountField(body, "dailySalesRate", 0, 100000, "معدل البيع غير صالح.");
    }
    if (body.contains("lowStockAlert"))
        item["lowStockAlert"] = intField(body, "lowStockAlert", 0, 100000, "حد التنبيه غير صالح.");
    // Any value that is not text, null included, clears the date. Only non-empty text has to pass
    // validDate().
    for (const char *key : {"expiryDate", "offerEndDate"}) {
        if (!body.contains(key))
            continue;
        const std::string text = body[key].is_string() ? trim(body[key].get<std::string>()) : "";
        if (!text.empty() && !validDate(text))
            throw invalid("التاريخ يُكتب بالشكل YYYY-MM-DD.");
        item[key] = text;
    }
    if (body.contains("productType")) {
        const std::string type = body["productType"].is_string() ? body["productType"].get<std::string>() : "";
        if (!productTypes.count(type))
            throw invalid("نوع المنتج غير معروف.");
        item["productType"] = type;
    } else if (creating) {
        item["productType"] = "medicine";
    }
    // Must follow the productType step, since the label depends on it. It also refills a category
    // that an edit has just cleared.
    if (item.value("category", "").empty())
        item["category"] = typeLabel(item.value("productType", "medicine"));
    if (body.contains("imageUrl")) {
        std::string url = body["imageUrl"].is_string() ? trim(body["imageUrl"].get<std::string>()) : "";
        // The photo the item already has may stay as it is; a new one must be a product photo.
        const auto current = ctx.service.internalObjectUrl(item.value("imageUrl", ""));
        // Both addresses are reduced to their stored form before comparing, so resending the
        // current photo written differently is not taken for a new one and skips the photo check.
        // An empty address removes the photo.
        if (!url.empty() && (!current || ctx.service.internalObjectUrl(url) != current))
            url = ownImageUrl(ctx, url);
        else if (!url.empty())
            url = *current;
        // The source changes only along with the stored address, so an edit that resends the same
        // photo keeps where it came from.
        if (url != item.value("imageUrl", ""))
            item["imageSource"] = url.empty() ? "" : body.value("imageSource", "own");
        item["imageUrl"] = url;
    }
    if (body.contains("hasOffer")) {
        if (!body["hasOffer"].is_boolean())
            throw invalid("قيمة العرض غير صالحة.");
        item["hasOffer"] = body["hasOffer"];
    }
    // Checked last, against the final prices, even when the request never mentions the offer. An
    // item with an offer of 6 cannot have its selling price lowered to 5 until the offer is
    // changed or switched off.
    if (item.value("hasOffer", false)) {
        if (body.contains("offerPrice"))
            item["offerPrice"] = amountField(body, "offerPrice", 0.001, 1000000, "سعر العرض يجب أن يكون أكبر من صفر.");
        const auto offer = numberValue(item.value("offerPrice", json()));
        const auto price = numberValue(item.value("sellingPrice", json()));
        if (!offer || !price || *offer >= *price)
            throw invalid("سعر العرض يجب أن يكون أقل من سعر البيع.");
    }
}

// A missing or null inventoryId creates an item; anything else edits an existing one, which must
// pass the version check.
json inventoryUpsert(ActionContext &ctx, const json &body)
{
    json item;
    const bool creating = !body.contains("inventoryId") || body["inventoryId"].is_null();
    if (creating) {
        // Defaults go in before the body is applied, so a lowStockAlert or offer in the request
        // replaces them. isActive is not among the fields applyItemFields() sets.
        item = {{"id", newId("inv")}, {"createdAt", isoNow()}, {"isActive", true},
                {"lowStockAlert", 5}, {"dailySalesRate", nullptr}, {"hasOffer", false}};
    } else {
        item = loadItem(ctx, body);
        checkVersion(body, item, "هذا الصنف");
    }
    applyItemFields(ctx, item, body, creating);
    saveItem(ctx, item);
    return {{"inventoryId", item["id"]}, {"updateVersion", item["updateVersion"]}, {"item", item}};
}

// Removes the record itself. Orders already linked to the item keep its id, and complete() simply
// finds nothing to deduct for them.
json inventoryDelete(ActionContext &ctx, const json &body)
{
    json item = loadItem(ctx, body);
    checkVersion(body, item, "هذا الصنف");
    deleteRecord(ctx.db, "inventory", ctx.caller.pharmacyId, item["id"]);
    ctx.invalidate("inventory");
    return {{"inventoryId", item["id"]}, {"deleted", true}};
}

// Imports new items only. A line matching a known item is reported as skipped, and the existing
// item keeps its stock and price.
json inventoryBatch(ActionContext &ctx, const json &body)
{
    const auto items = body.find("items");
    if (items == body.end() || !items->is_array() || items->empty() || items->size() > 50)
        throw invalid("أرسل من صنف واحد إلى 50 صنفاً في الدفعة.");
    std::set<std::string> known;
    // Decides what counts as the same item: the barcode if there is one, otherwise name and
    // strength, such as "n:Ibuprofen|400mg". The prefixes keep a barcode from colliding with a
    // name. The same product with a barcode in one place and without it in another gives two
    // different keys.
    auto keyOf = [](const json &i) {
        const std::string barcode = i.value("barcode", "");
        if (!barcode.empty())
            return "b:" + barcode;
        return "n:" + i.value("medicineName", i.value("name", "")) + "|" + i.value("strength", "");
    };
    for (const json &i : allRecords(ctx.db, "inventory", ctx.caller.pharmacyId))
        known.insert(keyOf(i));
    // Validate the whole batch first, so a bad line refuses it without a partial import.
    std::vector<json> prepared;
    for (const json &entry : *items) {
        if (!entry.is_object())
            throw invalid("سطر غير صالح في الدفعة.");
        json item = {{"id", newId("inv")}, {"createdAt", isoNow()}, {"isActive", true},
                     {"lowStockAlert", 5}, {"dailySalesRate", nullptr}, {"hasOffer", false}};
        // Passing true makes name, stock and selling price required on each line.
        applyItemFields(ctx, item, entry, true);
        prepared.push_back(item);
    }
    int64_t added = 0, skipped = 0;
    json ids = json::array();
    json skippedNames = json::array();
    for (json &item : prepared) {
        // The insert also records the key, so a repeat within the batch is caught the same way as
        // an item already in stock: the first line wins and later ones are skipped.
        if (!known.insert(keyOf(item)).second) {
            ++skipped;
            skippedNames.push_back(item["medicineName"]);
            continue;
        }
        saveItem(ctx, item);
        ids.push_back(item["id"]);
        ++added;
    }
    return {{"added", added}, {"skipped", skipped}, {"inventoryIds", ids}, {"skippedNames", skippedNames}};
}

// Only uploads the picture and returns its address. An item gets it when the client sends that
// address through inventoryUpsert() or inventoryImage().
json productImage(ActionContext &ctx, const json &body)
{
    const std::string text = textField(body, "imageBase64", 8, 8 * 1024 * 1024, "الصورة مطلوبة.");
    const auto bytes = base64Decode(text);
    // The minimum of 8 bytes also guarantees that the signature checks below stay within the data.
    if (!bytes || bytes->size() < 8)
        throw invalid("بيانات الصورة غير صالحة.");
    // The limit that counts is this one, on the decoded bytes. The larger limit on the text above
    // mainly avoids decoding huge input.
    if (bytes->size() > 2 * 1024 * 1024)
        throw invalid("حجم الصورة يتجاوز 2 ميغابايت.");
    // The type is taken from the leading bytes, not from anything the client claims, and it sets
    // both the file extension and the content type.
    const bool jpeg = static_cast<unsigned char>((*bytes)[0]) == 0xFF
        && static_cast<unsigned char>((*bytes)[1]) == 0xD8;
    const bool png = bytes->compare(1, 3, "PNG") == 0;
    if (!jpeg && !png)
        throw invalid("الصورة يجب أن تكون بصيغة JPEG أو PNG.");
    const std::string path = "product_images_v2/pharmacies/" + ctx.caller.pharmacyId + "/" + newId("img")
        + (jpeg ? ".jpg" : ".png");
    const std::string url = ctx.service.saveObject(path, *bytes, jpeg ? "image/jpeg" : "image/png");
    return {{"imageUrl", url}, {"path", path}, {"size", static_cast<int64_t>(bytes->size())}};
}

// Changes the photo alone, for clients that do not want to send the whole item. The item still
// gets a new version.
json inventoryImage(ActionContext &ctx, const json &body)
{
    json item = loadItem(ctx, body);
    checkVersion(body, item, "هذا الصنف");
    const std::string url = ownImageUrl(ctx, textField(body, "imageUrl", 1, 2048, "عنوان الصورة مطلوب."));
    item["imageUrl"] = url;
    item["imageSource"] = "own";
    saveItem(ctx, item);
    return {{"inventoryId", item["id"]}, {"updateVersion", item["updateVersion"]}};
}

// Finds an approved library picture by barcode, or by exact name and strength together; the first
// match wins. The emptiness checks matter: without them, two entries lacking a barcode would count
// as the same product.
std::optional<json> approvedImageFor(ActionContext &ctx, const std::string &barcode,
                                     const std::string &name, const std::string &strength)
{
    for (const json &img : allRecords(ctx.db, "shared_image", "")) {
        if (img.value("status", "") != "approved")
            continue;
        if ((!barcode.empty() && img.value("barcode", "") == barcode)
            || (!name.empty() && img.value("medicineName", "") == name && img.value("strength", "") == strength))
            return img;
    }
    return std::nullopt;
}

// Keeps the review queue free of repeats. The same picture already rejected or waiting returns
// that state, and a product with an approved picture needs no new one; only then is a proposal
// stored. These outcomes are normal answers with a status, not errors, so the client must read the
// status.
json proposeImage(ActionContext &ctx, json proposal)
{
    const std::string url = proposal.value("imageUrl", "");
    for (const json &img : allRecords(ctx.db, "shared_image", "")) {
        if (img.value("imageUrl", "") == url && img.value("status", "") == "rejected")
            return {{"status", "rejected"}, {"imageUrl", url}};
        if (img.value("imageUrl", "") == url && img.value("status", "") == "pending_review")
            return {{"status", "pending_review"}, {"imageUrl", url}, {"proposalId", img["id"]}};
    }
    if (auto found = approvedImageFor(ctx, proposal.value("barcode", ""), proposal.value("medicineName", ""),
                                      proposal.value("strength", "")))
        return {{"status", "already_available"}, {"imageUrl", (*found)["imageUrl"]}};
    proposal["id"] = newId("si");
    proposal["status"] = "pending_review";
    // Proposals sit in one collection that is searched for every caller, so the proposing pharmacy
    // is recorded as a field.
    proposal["pharmacyId"] = ctx.caller.pharmacyId;
    proposal["createdAt"] = isoNow();
    putRecord(ctx.db, "shared_image", "", proposal["id"], proposal);
    return {{"status", "pending_review"}, {"imageUrl", url}, {"proposalId", proposal["id"]}};
}

json shareProductImage(ActionContext &ctx, const json &body)
{
    json item = loadItem(ctx, body);
    const std::string url = item.value("imageUrl", "");
    if (url.empty())
        throw precondition("لا توجد صورة لهذا الصنف لإرسالها للمراجعة.");
    if (item.value("imageSource", "") == "shared")
        return {{"status", "already_available"}, {"imageUrl", url}};
    // A reviewer needs to tell which product the picture shows: a barcode is enough, otherwise
    // both strength and pack size are needed. Without them the answer is a status asking for the
    // details, not a refusal.
    const bool identified = !item.value("barcode", "").empty()
        || (!item.value("strength", "").empty() && !item.value("packSize", "").empty());
    if (!identified)
        return {{"status", "needs_identity"}};
    // Copies the item's details as they are now; later edits to the item do not reach the
    // proposal.
    json proposal = {{"imageUrl", url}, {"medicineName", item.value("medicineName", "")},
                     {"barcode", item.value("barcode", "")}, {"strength", item.value("strength", "")},
                     {"packSize", item.value("packSize", "")}, {"dosageForm", item.value("dosageForm", "")},
                     {"manufacturer", item.value("manufacturer", "")},
                     {"productType", item.value("productType", "medicine")}, {"inventoryId", item["id"]}};
    return proposeImage(ctx, proposal);
}

// Proposes a picture for a library entry directly, without an inventory item, so the product
// details come from the request.
json proposeLibraryImage(ActionContext &ctx, const json &body)
{
    static const std::set<std::string> sources = {"unified", "medicines", "drugCatalog"};
    const std::string source = textField(body, "targetSource", 1, 40, "مصدر المكتبة مطلوب.");
    if (!sources.count(source))
        throw invalid("مصدر المكتبة غير معروف.");
    const std::string url = ownImageUrl(ctx, textField(body, "imageUrl", 1, 2048, "عنوان الصورة مطلوب."));
    json proposal = {{"imageUrl", url}, {"targetSource", source},
                     {"medicineName", nameField(body, "medicineName", 1, 200, "اسم الصنف مطلوب.")}};
    if (auto id = optionalText(body, "targetId"))
        proposal["targetId"] = *id;
    // Only the details that were sent are stored. proposeImage() reads absent ones as empty, and
    // those take no part in the search for an approved picture.
    for (const char *key : {"barcode", "strength", "dosageForm", "packSize", "manufacturer", "productType"}) {
        if (auto v = optionalText(body, key))
            proposal[key] = *v;
    }
    return proposeImage(ctx, proposal);
}

// ---- commerce ----

json inventoryDecision(ActionContext &ctx, const json &body)
{
    json item = loadItem(ctx, body);
    checkVersion(body, item, "هذا الصنف");
    const std::string decision = textField(body, "decision", 1, 40, "القرار غير صالح.");
    const std::string today = dateText(nowMillis());
    if (decision == "remove-offer") {
        item["hasOffer"] = false;
    } else if (decision == "quarantine") {
        // Going inactive is what stops the item from being quoted. Any offer ends with it.
        item["isActive"] = false;
        item["quarantined"] = true;
        item["hasOffer"] = false;
    } else if (decision == "liquidation") {
        // Uses the discount the report proposes for this item today, and 20 percent when it
        // proposes none.
        const json d = duvoFor(item, today);
        const int pct = d["action_details"].value("proposed_discount_pct", 0) > 0
            ? d["action_details"]["proposed_discount_pct"].get<int>() : 20;
        const auto price = numberValue(item.value("sellingPrice", item.value("price", json())));
        if (!price)
            throw precondition("لا يمكن تصفية صنف بلا سعر بيع.");
        item["hasOffer"] = true;
        // The discount is taken from the selling price and rounded through millis: a price of 10
        // with 20 percent off gives 8. The offer then runs until the expiry date, if the item has
        // one.
        item["offerPrice"] = fromMillis(toMillis(*price * (100 - pct) / 100.0));
        item["offerLabel"] = "تصفية " + std::to_string(pct) + "%";
        item["offerEndDate"] = item.value("expiryDate", "");
    } else if (decision == "b2b") {
        item["b2bListed"] = true;
    } else {
        throw invalid("القرار غير صالح.");
    }
    item["lastDecision"] = decision;
    saveItem(ctx, item);
    return {{"inventoryId", item["id"]}, {"decision", decision}, {"updateVersion", item["updateVersion"]}};
}

json availability(ActionContext &ctx, const json &body)
{
    const std::string name = nameField(body, "name", 1, 200, "اسم الدواء مطلوب.");
    if (!body.contains("available") || !body["available"].is_boolean())
        throw invalid("حدد التوفر.");
    const std::string today = dateText(nowMillis());
    // The id is derived from the day and the name, so reporting the same shortage twice in a day
    // rewrites one record, and marking the medicine available removes that day's record without a
    // search. Records of earlier days have other ids and stay.
    const std::string id = sha256Hex(today + "|" + name).substr(0, 24);
    if (body["available"].get<bool>())
        deleteRecord(ctx.db, "shortage", ctx.caller.pharmacyId, id);
    else
        putRecord(ctx.db, "shortage", ctx.caller.pharmacyId, id,
                  {{"id", id}, {"name", name}, {"date", today}, {"createdAt", isoNow()}});
    return {{"name", name}, {"available", body["available"]}};
}

// ---- chat and settings ----

json message(ActionContext &ctx, const json &body)
{
    const std::string chatId = textField(body, "chatId", 1, 128, "المحادثة مطلوبة.");
    const std::string text = textField(body, "text", 1, 2000, "اكتب نص الرسالة (2000 حرف كحد أقصى).");
    // The chat must exist before the message is stored, so no message is left without one.
    auto chat = getRecord(ctx.db, "chat", ctx.caller.pharmacyId, chatId);
    if (!chat)
        throw notFound("المحادثة غير موجودة.");
    json m = {{"id", newId("m")}, {"chatId", chatId}, {"senderId", ctx.caller.uid},
              {"senderRole", "pharmacy"}, {"text", text}, {"createdAt", isoNow()}};
    // The message is stored first; the chat then gets its text and time as a summary, and its
    // unread count drops to zero because replying implies the conversation was read.
    putRecord(ctx.db, "message", ctx.caller.pharmacyId, m["id"], m, chatId);
    (*chat)["lastMessage"] = text;
    (*chat)["updatedAt"] = m["createdAt"];
    (*chat)["unreadCount"] = 0;
    putRecord(ctx.db, "chat", ctx.caller.pharmacyId, chatId, *chat);
    bumpRecord(ctx.db, "chat", ctx.caller.pharmacyId, chatId);
    ctx.invalidate("chats");
    return {{"messageId", m["id"]}, {"chatId", chatId}, {"message", m}};
}

// The join on the caller's membership yields both the stored profile and the caller's role in one
// query. A caller with no membership gets "not found", while a member who is not the owner gets a
// refusal.
json profile(ActionContext &ctx, const json &body)
{
    Stmt s(ctx.db.handle(), "SELECT p.profile, m.role FROM pharmacies p JOIN memberships m ON "
                            "m.pharmacy_id=p.id WHERE p.id=? AND m.uid=?");
    s.bind(ctx.caller.pharmacyId, ctx.caller.uid);
    if (!s.step())
        throw notFound("الصيدلية غير موجودة.");
    json p = json::parse(s.text(0));
    if (s.text(1) != "owner")
        throw precondition("لا يملك هذا الحساب صلاحية تعديل بيانات الصيدلية؛ يستطيع المالك تعديلها.");
    checkVersion(body, p, "ملف الصيدلية");
    p["name"] = nameField(body, "name", 2, 120, "أدخل اسم الصيدلية");
    // The regex limits the characters, while textField() has already checked the length. Name and
    // phone are required on every save; the fields below may be left out and then keep their
    // values.
    static const std::regex phone(R"(^[+\d ()-]{6,30}$)");
    const std::string ph = textField(body, "phone", 6, 30, "أدخل رقم هاتف صحيحًا");
    if (!std::regex_match(ph, phone))
        throw invalid("أدخل رقم هاتف صحيحًا");
    p["phone"] = ph;
    for (auto [key, max] : {std::pair{"city", 80}, {"address", 240}, {"openingHours", 240}}) {
        if (body.contains(key)) {
            if (!body[key].is_string() || codePoints(trim(body[key].get<std::string>())) > static_cast<size_t>(max))
                throw invalid("قيمة غير صالحة.");
            p[key] = trim(body[key].get<std::string>());
        }
    }
    if (body.contains("isOpen")) {
        if (!body["isOpen"].is_boolean())
            throw invalid("قيمة استقبال الطلبات غير صالحة.");
        p["isOpen"] = body["isOpen"];
    }
    // Latitude and longitude are replaced together, so a location without one of them is refused.
    if (body.contains("location")) {
        const json &l = body["location"];
        if (!l.is_object())
            throw invalid("الإحداثيات غير صالحة.");
        const double lat = numberField(l, "lat", -90, 90, "قيمة غير صالحة (-90.0..90.0)");
        const double lng = numberField(l, "lng", -180, 180, "قيمة غير صالحة (-180.0..180.0)");
        p["location"] = {{"lat", lat}, {"lng", lng}};
    }
    p["updateVersion"] = newVersion();
    p["updatedAt"] = isoNow();
    // The name is held in its own column as well as inside the profile JSON, and both must be
    // written together to stay equal.
    Stmt u(ctx.db.handle(), "UPDATE pharmacies SET name=?, profile=? WHERE id=?");
    u.bind(p["name"].get<std::string>(), p.dump(), ctx.caller.pharmacyId);
    u.run();
    ctx.invalidate("profile");
    json answer = p;
    // Removed from the answer only; the stored profile keeps the field.
    answer.erase("legacyCommissionDebt");
    return {{"updateVersion", p["updateVersion"]}, {"profile", answer}};
}

} // namespace

// Connects request names to handlers, and some differ: "return" runs refund(), "inventory" creates
// or edits an item. Assigning the list replaces whatever the table held before. A new action must
// be added here to be reachable, and renaming a key breaks clients that send it.
void registerActionTable(Service &s)
{
    s.actions = {
        {"quote", quote},
        {"advance", advance},
        {"complete", complete},
        {"cancel", cancel},
        {"report", report},
        {"return-request", returnRequest},
        {"return-review", returnReview},
        {"return", refund},
        {"notification-read", notificationRead},
        {"notification-read-all", notificationReadAll},
        {"inventory", inventoryUpsert},
        {"inventory-delete", inventoryDelete},
        {"inventory-batch", inventoryBatch},
        {"inventory-image", inventoryImage},
        {"product-image", productImage},
        {"share-product-image", shareProductImage},
        {"propose-library-image", proposeLibraryImage},
        {"inventory-decision", inventoryDecision},
        {"availability", availability},
        {"message", message},
        {"profile", profile},
    };
}

} // namespace selvaro::backend
