// Actions: the order's status rules, one-time codes, refusals, idempotency by request id,
// "operation" answers and the two lost-reply faults.
#include "backend_fixture.h"

namespace selvaro::test {
namespace {

using ActionsTest = BackendTest;

json quoteBody(const std::string &orderId)
{
    return {{"orderId", orderId},
            {"items", json::array({{{"name", "Panadol 500 mg"}, {"quantity", 2}, {"price", 6.5}, {"inventoryId", nullptr}},
                                   {{"name", "Brufen 400 mg"}, {"quantity", 1}, {"price", "8.750"}, {"inventoryId", nullptr}}})}};
}

TEST_F(ActionsTest, AnOrderWalksThroughEveryStatus)
{
    const std::string id = placeOrder();
    EXPECT_EQ(order(id).value("status", ""), "pending");
    const Reply quoted = http->act("quote", pharmacy, quoteBody(id), token);
    ASSERT_EQ(quoted.status, 200) << quoted.raw;
    EXPECT_EQ(quoted.body.value("totalMillis", 0), 21750);
    json o = order(id);
    EXPECT_EQ(o.value("status", ""), "confirmed");
    EXPECT_DOUBLE_EQ(o.value("totalPrice", 0.0), 21.75);
    EXPECT_EQ(o["items"][1].value("lineId", ""), "L2");

    // Preparing waits for the patient.
    const Reply early = http->act("advance", pharmacy, {{"orderId", id}, {"status", "preparing"}}, token);
    EXPECT_EQ(early.status, 409);
    EXPECT_EQ(early.body["error"].value("code", ""), "failed-precondition");
    ASSERT_EQ(http->admin("POST", "patient/accept", {{"pharmacyId", pharmacy}, {"orderId", id}}).status, 200);
    EXPECT_EQ(order(id).value("status", ""), "patient_confirmed");
    EXPECT_EQ(http->act("advance", pharmacy, {{"orderId", id}, {"status", "ready"}}, token).status, 409);
    ASSERT_EQ(http->act("advance", pharmacy, {{"orderId", id}, {"status", "preparing"}}, token).status, 200);
    EXPECT_TRUE(pickupCode(id).empty());
    ASSERT_EQ(http->act("advance", pharmacy, {{"orderId", id}, {"status", "ready"}}, token).status, 200);
    const std::string code = pickupCode(id);
    ASSERT_EQ(code.size(), 4u);

    const Reply done = http->act("complete", pharmacy,
                                 {{"orderId", id}, {"otpCode", code}, {"paymentChannel", "card"}, {"paymentReceived", true}},
                                 token);
    ASSERT_EQ(done.status, 200) << done.raw;
    o = order(id);
    EXPECT_EQ(o.value("status", ""), "completed");
    EXPECT_EQ(o.value("paymentChannel", ""), "card");
    EXPECT_TRUE(o["completedAt"].is_string());
    // A closed order cannot be cancelled.
    EXPECT_EQ(http->act("cancel", pharmacy, {{"orderId", id}, {"reason", "late"}}, token).status, 409);
}

TEST_F(ActionsTest, AWrongPickupCodeSpendsATryAndFiveExhaustTheCode)
{
    const std::string id = readyOrder();
    const std::string code = pickupCode(id);
    const std::string wrong = code == "0000" ? "1111" : "0000";
    json body = {{"orderId", id}, {"otpCode", wrong}, {"paymentChannel", "cash"}, {"paymentReceived", true}};
    for (int left = 4; left >= 0; --left) {
        const Reply r = http->act("complete", pharmacy, body, token);
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(r.body["error"].value("code", ""), "invalid-code");
        EXPECT_NE(r.body["error"].value("message", "").find(std::to_string(left)), std::string::npos)
            << r.body["error"].value("message", "");
    }
    body["otpCode"] = code;
    const Reply exhausted = http->act("complete", pharmacy, body, token);
    EXPECT_EQ(exhausted.status, 409);
    EXPECT_EQ(order(id).value("status", ""), "ready");
    // The patient asks for a new code, which works.
    const Reply fresh = http->admin("POST", "patient/new-pickup-code", {{"pharmacyId", pharmacy}, {"orderId", id}});
    body["otpCode"] = fresh.body.value("code", "");
    EXPECT_EQ(http->act("complete", pharmacy, body, token).status, 200);
}

TEST_F(ActionsTest, InvalidBodiesAreRefusedWithoutChangingTheOrder)
{
    const std::string id = placeOrder();
    struct Case {
        const char *action;
        json body;
        int status;
    };
    const std::vector<Case> cases = {
        {"quote", {{"orderId", id}, {"items", json::array()}}, 400},
        {"quote", {{"orderId", id}, {"items", json::array({{{"name", ""}, {"quantity", 1}, {"price", 1}}})}}, 400},
        {"quote", {{"orderId", id}, {"items", json::array({{{"name", "x"}, {"quantity", 0}, {"price", 1}}})}}, 400},
        {"quote", {{"orderId", id}, {"items", json::array({{{"name", "x"}, {"quantity", 1.5}, {"price", 1}}})}}, 400},
        {"quote", {{"orderId", id}, {"items", json::array({{{"name", "x"}, {"quantity", 1}, {"price", -2}}})}}, 400},
        {"quote", {{"orderId", id}, {"items", json::array({{{"name", "x"}, {"quantity", 1}, {"price", 1}, {"inventoryId", "nope"}}})}}, 400},
        {"quote", {{"orderId", "missing"}, {"items", json::array({{{"name", "x"}, {"quantity", 1}, {"price", 1}}})}}, 404},
        {"advance", {{"orderId", id}, {"status", "completed"}}, 400},
        {"complete", {{"orderId", id}, {"otpCode", "1234"}, {"paymentChannel", "cash"}, {"paymentReceived", true}}, 409},
        {"cancel", {{"orderId", id}, {"reason", "x"}}, 400},
        {"report", {{"category", "weather"}, {"details", "something happened"}}, 400},
        {"report", {{"category", "fraud"}, {"details", ""}}, 400},
        {"return-request", {{"orderId", id}, {"items", json::array()}, {"reason", "broken"}}, 409},
        {"notification-read", {{"notificationId", "none"}}, 404},
        {"inventory", {{"medicineName", "x"}, {"stock", 1}, {"sellingPrice", 1}}, 400},
        {"inventory", {{"medicineName", "Item"}, {"stock", -1}, {"sellingPrice", 1}}, 400},
        {"inventory", {{"medicineName", "Item"}, {"stock", 1}, {"sellingPrice", 0}}, 400},
        {"inventory", {{"medicineName", "Item"}, {"stock", 1}, {"sellingPrice", 5}, {"expiryDate", "31/12/2030"}}, 400},
        {"inventory", {{"medicineName", "Item"}, {"stock", 1}, {"sellingPrice", 5}, {"hasOffer", true}, {"offerPrice", 6}}, 400},
        {"inventory", {{"medicineName", "Item"}, {"stock", 1}, {"sellingPrice", 5}, {"imageUrl", "https://elsewhere.example/a.png"}}, 400},
        {"inventory-delete", {{"inventoryId", "none"}}, 404},
        {"inventory-batch", {{"items", json::array()}}, 400},
        {"product-image", {{"imageBase64", "bm90IGFuIGltYWdl"}}, 400},
        {"availability", {{"name", "Panadol"}}, 400},
        {"message", {{"chatId", "none"}, {"text", "hello"}}, 404},
        {"profile", {{"name", "A"}, {"phone", "+218 91 000 0000"}}, 400},
        {"no-such-action", json::object(), 404},
        {"return-review", {{"orderId", id}, {"returnRequestId", 5}, {"status", "approved"}}, 400},
    };
    for (const Case &c : cases) {
        const Reply r = http->act(c.action, pharmacy, c.body, token);
        EXPECT_EQ(r.status, c.status) << c.action << " " << c.body.dump() << ": " << r.raw;
        EXPECT_FALSE(r.body["error"].value("message", "").empty()) << c.action;
    }
    EXPECT_EQ(order(id).value("status", ""), "pending");
    // A field of the wrong JSON type is a refusal too, not a breakdown of the server.
    const std::string ready = readyOrder();
    const Reply typed = http->act("complete", pharmacy,
                                  {{"orderId", ready}, {"otpCode", pickupCode(ready)}, {"paymentChannel", "cash"},
                                   {"paymentReceived", "yes"}}, token);
    EXPECT_EQ(typed.status, 400) << typed.raw;
    EXPECT_EQ(order(ready).value("status", ""), "ready");
    const Reply noId = http->post("/desktopPharmacyApi/v1/actions/quote?pharmacyId=" + pharmacy, quoteBody(id), token);
    EXPECT_EQ(noId.status, 400);
}

TEST_F(ActionsTest, TheSameRequestIdIsCarriedOutOnceAndAnswersTheFirstOutcome)
{
    const Reply before = http->read("inventory", pharmacy, token, "q=Idempotent");
    json body = {{"requestId", newRequestId()}, {"medicineName", "Idempotent Syrup"}, {"stock", 4},
                 {"sellingPrice", 3.5}};
    const Reply first = http->act("inventory", pharmacy, body, token);
    const Reply second = http->act("inventory", pharmacy, body, token);
    ASSERT_EQ(first.status, 200) << first.raw;
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(first.body, second.body);
    const Reply after = http->read("inventory", pharmacy, token, "q=Idempotent");
    EXPECT_EQ(after.body["rows"].size(), before.body["rows"].size() + 1);
    const Reply log = http->admin("GET", "actions?requestId=" + body["requestId"].get<std::string>());
    EXPECT_EQ(log.body.value("applied", 0), 1);
    EXPECT_EQ(log.body["operations"][0].value("repeats", 0), 1);

    // A refused request repeats its refusal, also after the cause went away.
    const std::string id = placeOrder();
    json cancel = {{"requestId", newRequestId()}, {"orderId", id}, {"reason", "x"}};
    EXPECT_EQ(http->act("cancel", pharmacy, cancel, token).status, 400);
    cancel["reason"] = "المريض ألغى الطلب";
    EXPECT_EQ(http->act("cancel", pharmacy, cancel, token).status, 400);
    EXPECT_EQ(order(id).value("status", ""), "pending");
}

TEST_F(ActionsTest, ARequestIdReusedForAnotherActionIsAbortedAndChangesNothing)
{
    // The id was spent on a chat message; a pickup, a quote or a read-all under it must neither
    // run nor answer the message's outcome as if they had.
    const std::string chat = http->admin("POST", "patient/message", {{"pharmacyId", pharmacy}, {"text", "hi"}})
                                 .body.value("chatId", "");
    const std::string spent = newRequestId();
    ASSERT_EQ(http->act("message", pharmacy, {{"requestId", spent}, {"chatId", chat}, {"text", "أهلاً"}}, token).status, 200);
    const std::string ready = readyOrder();
    const std::string pending = placeOrder();
    struct Case {
        const char *action;
        json body;
        std::string orderId;
        const char *statusAfter;
    };
    const std::vector<Case> cases = {
        {"complete", {{"orderId", ready}, {"otpCode", pickupCode(ready)}, {"paymentChannel", "cash"}, {"paymentReceived", true}}, ready, "ready"},
        {"quote", {{"orderId", pending}, {"items", json::array({{{"name", "Panadol"}, {"quantity", 1}, {"price", 2}}})}}, pending, "pending"},
        {"notification-read-all", json::object(), "", nullptr},
    };
    for (Case c : cases) {
        c.body["requestId"] = spent;
        const Reply r = http->act(c.action, pharmacy, c.body, token);
        EXPECT_EQ(r.status, 409) << c.action << ": " << r.raw;
        const json error = r.body.value("error", json::object());
        EXPECT_EQ(error.value("code", ""), "aborted") << c.action;
        EXPECT_FALSE(error.value("message", "").empty());
        if (c.statusAfter) {
            EXPECT_EQ(order(c.orderId).value("status", ""), c.statusAfter) << c.action;
        }
    }
    // The id still belongs to the message, applied once and never repeated by the others.
    const Reply log = http->admin("GET", "actions?requestId=" + spent);
    EXPECT_EQ(log.body.value("applied", 0), 1);
    EXPECT_EQ(log.body["operations"][0].value("action", ""), "message");
    EXPECT_EQ(log.body["operations"][0].value("repeats", -1), 0);
    EXPECT_EQ(http->read("operation", pharmacy, token, "requestId=" + spent).body.value("action", ""), "message");
}

TEST_F(ActionsTest, OperationAnswersCommittedRejectedOrUnknown)
{
    const std::string id = placeOrder();
    const std::string ok = newRequestId();
    const std::string refused = newRequestId();
    ASSERT_EQ(http->act("cancel", pharmacy, {{"requestId", ok}, {"orderId", id}, {"reason", "طلب مكرر"}}, token).status, 200);
    ASSERT_EQ(http->act("cancel", pharmacy, {{"requestId", refused}, {"orderId", id}, {"reason", "طلب مكرر"}}, token).status, 409);
    const Reply committed = http->read("operation", pharmacy, token, "requestId=" + ok);
    EXPECT_EQ(committed.body.value("status", ""), "committed");
    EXPECT_EQ(committed.body["result"].value("status", ""), "cancelled");
    const Reply rejected = http->read("operation", pharmacy, token, "requestId=" + refused);
    EXPECT_EQ(rejected.body.value("status", ""), "rejected");
    EXPECT_TRUE(rejected.body["result"].is_object());
    EXPECT_EQ(http->read("operation", pharmacy, token, "requestId=" + newRequestId()).body.value("status", ""), "unknown");
    // Request ids belong to a pharmacy.
    EXPECT_EQ(http->read("operation", backend->pharmacyId(0, 1).toStdString(), token, "requestId=" + ok)
                  .body.value("status", ""), "unknown");
}

TEST_F(ActionsTest, ALostReplyAfterCommitIsSettledByOperationAndARepeatDoesNothingMore)
{
    const std::string id = placeOrder();
    ASSERT_EQ(http->admin("POST", "faults/drop-next-reply", {{"action", "quote"}}).status, 200);
    json body = quoteBody(id);
    body["requestId"] = newRequestId();
    const Reply lost = http->act("quote", pharmacy, body, token);
    EXPECT_EQ(lost.status == 200 && lost.body.is_object(), false) << lost.raw;
    EXPECT_EQ(order(id).value("status", ""), "confirmed");
    EXPECT_EQ(http->read("operation", pharmacy, token, "requestId=" + body["requestId"].get<std::string>())
                  .body.value("status", ""), "committed");
    const json logged = http->admin("GET", "requests?path=actions%2Fquote").body["rows"];
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back().value("status", 0), -1);
    const Reply again = http->act("quote", pharmacy, body, token);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(http->admin("GET", "actions?requestId=" + body["requestId"].get<std::string>()).body.value("applied", 0), 1);
}

TEST_F(ActionsTest, AnActionDroppedBeforeCommitIsUnknownAndCanBeSentAgain)
{
    const std::string id = placeOrder();
    ASSERT_EQ(http->admin("POST", "faults/drop-next-action", {{"action", "cancel"}}).status, 200);
    json body = {{"requestId", newRequestId()}, {"orderId", id}, {"reason", "نفد المخزون"}};
    const Reply lost = http->act("cancel", pharmacy, body, token);
    EXPECT_FALSE(lost.status == 200 && lost.body.is_object());
    EXPECT_EQ(order(id).value("status", ""), "pending");
    EXPECT_EQ(http->read("operation", pharmacy, token, "requestId=" + body["requestId"].get<std::string>())
                  .body.value("status", ""), "unknown");
    EXPECT_EQ(http->act("cancel", pharmacy, body, token).status, 200);
    EXPECT_EQ(order(id).value("status", ""), "cancelled");
}

TEST_F(ActionsTest, StaleStockVersionsAreRefusedAndNothingIsLost)
{
    const Reply created = http->act("inventory", pharmacy, {{"medicineName", "Versioned Cream"}, {"stock", 3}, {"sellingPrice", 9}}, token);
    ASSERT_EQ(created.status, 200) << created.raw;
    const std::string itemId = created.body.value("inventoryId", "");
    const std::string v1 = created.body.value("updateVersion", "");
    const Reply edited = http->act("inventory", pharmacy,
                                   {{"inventoryId", itemId}, {"expectedUpdateVersion", v1}, {"stock", 7}}, token);
    ASSERT_EQ(edited.status, 200) << edited.raw;
    const Reply stale = http->act("inventory", pharmacy,
                                  {{"inventoryId", itemId}, {"expectedUpdateVersion", v1}, {"stock", 1}}, token);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.body["error"].value("code", ""), "aborted");
    EXPECT_EQ(http->act("inventory-delete", pharmacy, {{"inventoryId", itemId}, {"expectedUpdateVersion", v1}}, token).status, 409);
    const Reply search = http->read("inventory-search", pharmacy, token, "q=Versioned");
    ASSERT_EQ(search.body["rows"].size(), 1u);
    EXPECT_EQ(search.body["rows"][0].value("stock", 0), 7);
    EXPECT_EQ(http->act("inventory-delete", pharmacy,
                        {{"inventoryId", itemId}, {"expectedUpdateVersion", edited.body.value("updateVersion", "")}},
                        token).status, 200);
    EXPECT_TRUE(http->read("inventory-search", pharmacy, token, "q=Versioned").body["rows"].empty());
}

TEST_F(ActionsTest, AReturnIsRequestedApprovedAndRefundedAgainstTheReturnCode)
{
    const std::string id = readyOrder();
    ASSERT_EQ(http->act("complete", pharmacy, {{"orderId", id}, {"otpCode", pickupCode(id)}, {"paymentChannel", "cash"}, {"paymentReceived", true}}, token).status, 200);
    const json financeBefore = http->read("finance", pharmacy, token).body;
    EXPECT_EQ(http->act("return-request", pharmacy, {{"orderId", id}, {"items", json::array({{{"lineId", "L1"}, {"quantity", 3}}})}, {"reason", "تالف"}}, token).status, 400);
    const Reply requested = http->act("return-request", pharmacy,
                                      {{"orderId", id}, {"items", json::array({{{"lineId", "L1"}, {"quantity", 1}}})}, {"reason", "العبوة تالفة"}}, token);
    ASSERT_EQ(requested.status, 200) << requested.raw;
    const std::string rid = requested.body.value("returnRequestId", "");
    EXPECT_EQ(requested.body.value("refundMillis", 0), 6500);
    json single = order(id);
    EXPECT_EQ(single["activeReturnRequest"].value("status", ""), "pending");
    EXPECT_EQ(single.value("activeReturnRequestId", ""), rid);

    json refund = {{"orderId", id}, {"returnRequestId", rid}, {"items", json::array({{{"lineId", "L1"}, {"quantity", 1}}})},
                   {"refundConfirmed", true}, {"refundChannel", "cash"}, {"receiptReference", "RC-1"}, {"otpCode", "000000"}};
    EXPECT_EQ(http->act("return", pharmacy, refund, token).status, 409);   // not approved yet
    ASSERT_EQ(http->act("return-review", pharmacy, {{"orderId", id}, {"returnRequestId", rid}, {"status", "approved"}}, token).status, 200);
    const std::string code = pickupCode(id, "return");
    ASSERT_EQ(code.size(), 6u);
    refund["otpCode"] = code == "000000" ? "111111" : "000000";
    EXPECT_EQ(http->act("return", pharmacy, refund, token).status, 400);
    refund["otpCode"] = code;
    const Reply refunded = http->act("return", pharmacy, refund, token);
    ASSERT_EQ(refunded.status, 200) << refunded.raw;
    single = order(id);
    EXPECT_EQ(single.value("returnedMillis", 0), 6500);
    EXPECT_EQ(single["settlement"]["returnedQuantities"].value("L1", 0), 1);
    EXPECT_TRUE(single["activeReturnRequest"].is_null());
    const json financeAfter = http->read("finance", pharmacy, token).body;
    EXPECT_EQ(financeAfter["returns"]["rows"].size(), financeBefore["returns"]["rows"].size() + 1);
    EXPECT_LT(financeAfter.value("commissionDebtMillis", 0), financeBefore.value("commissionDebtMillis", 0));
}

TEST_F(ActionsTest, NotificationsAreMarkedReadOneByOneOrAll)
{
    placeOrder();
    json rows = http->read("notifications", pharmacy, token).body["rows"];
    ASSERT_FALSE(rows.empty());
    const std::string first = rows[0].value("id", "");
    EXPECT_FALSE(rows[0].value("read", true));
    ASSERT_EQ(http->act("notification-read", pharmacy, {{"notificationId", first}}, token).status, 200);
    EXPECT_TRUE(http->read("notifications", pharmacy, token).body["rows"][0].value("read", false));
    ASSERT_EQ(http->act("notification-read-all", pharmacy, json::object(), token).status, 200);
    const json after = http->read("notifications", pharmacy, token).body["rows"];
    for (const json &n : after)
        EXPECT_TRUE(n.value("read", false));
}

TEST_F(ActionsTest, ProfileEditsNeedTheOwnerAndTheCurrentVersion)
{
    const std::string shared = backend->pharmacyId(0, 1).toStdString();   // staff for the second account
    const json profile = http->read("profile", shared, token).body;
    EXPECT_TRUE(profile.value("editable", false));
    EXPECT_FALSE(http->read("profile", shared, otherToken).body.value("editable", true));
    json body = {{"name", "صيدلية النور الجديدة"}, {"phone", "+218 92 111 2222"}, {"city", "بنغازي"},
                 {"address", "شارع دبي"}, {"openingHours", "24 ساعة"}, {"isOpen", true},
                 {"expectedUpdateVersion", profile.value("updateVersion", "")},
                 {"location", {{"lat", 32.1}, {"lng", 20.1}}}};
    EXPECT_EQ(http->act("profile", shared, body, otherToken).status, 409);
    ASSERT_EQ(http->act("profile", shared, body, token).status, 200);
    EXPECT_EQ(http->act("profile", shared, body, token).status, 409);   // the version moved on
    EXPECT_EQ(http->read("profile", shared, token).body.value("name", ""), "صيدلية النور الجديدة");
    EXPECT_EQ(http->read("bootstrap", "", token).body["pharmacies"][1].value("name", ""), "صيدلية النور الجديدة");
}

TEST_F(ActionsTest, ChatMessagesAreStoredWithTheSender)
{
    const Reply opened = http->admin("POST", "patient/message", {{"pharmacyId", pharmacy}, {"text", "هل يتوفر الدواء؟"}});
    const std::string chatId = opened.body.value("chatId", "");
    ASSERT_EQ(http->act("message", pharmacy, {{"chatId", chatId}, {"text", "  نعم متوفر  "}}, token).status, 200);
    const json messages = http->read("chats/" + chatId + "/messages", pharmacy, token).body["rows"];
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].value("text", ""), "نعم متوفر");
    EXPECT_EQ(messages[1].value("senderId", ""), http->read("bootstrap", "", token).body.value("uid", ""));
    EXPECT_EQ(http->read("chats", pharmacy, token).body["rows"][0].value("lastMessage", ""), "نعم متوفر");
}

TEST_F(ActionsTest, BatchImportSkipsDuplicates)
{
    json items = json::array({{{"medicineName", "Batch One"}, {"sellingPrice", 2.5}, {"stock", 10}, {"barcode", "9990001"}},
                              {{"medicineName", "Batch Two"}, {"sellingPrice", 3}, {"stock", 5}},
                              {{"medicineName", "Batch One again"}, {"sellingPrice", 2.5}, {"stock", 1}, {"barcode", "9990001"}}});
    const Reply r = http->act("inventory-batch", pharmacy, {{"items", items}}, token);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body.value("added", 0), 2);
    EXPECT_EQ(r.body.value("skipped", 0), 1);
}

} // namespace
} // namespace selvaro::test

namespace selvaro::test {
namespace {

using CommerceActionsTest = BackendTest;

const std::string onePixelPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";

TEST_F(CommerceActionsTest, StockDecisionsChangeTheItemAndItsVersion)
{
    struct Case {
        const char *decision;
        std::function<void(const json &)> check;
    };
    const std::vector<Case> cases = {
        {"remove-offer", [](const json &i) { EXPECT_FALSE(i.value("hasOffer", true)); }},
        {"quarantine", [](const json &i) { EXPECT_FALSE(i.value("isActive", true)); }},
        {"liquidation", [](const json &i) {
             EXPECT_TRUE(i.value("hasOffer", false));
             EXPECT_LT(i.value("offerPrice", 99.0), i.value("sellingPrice", 0.0));
         }},
        {"b2b", [](const json &i) { EXPECT_TRUE(i.value("b2bListed", false)); }},
    };
    for (const Case &c : cases) {
        const Reply created = http->act("inventory", pharmacy,
                                        {{"medicineName", std::string("Decision ") + c.decision}, {"stock", 40},
                                         {"sellingPrice", 10}, {"hasOffer", true}, {"offerPrice", 8},
                                         {"expiryDate", "2099-01-01"}, {"dailySalesRate", 0.1}},
                                        token);
        ASSERT_EQ(created.status, 200) << created.raw;
        const std::string id = created.body.value("inventoryId", "");
        const std::string version = created.body.value("updateVersion", "");
        EXPECT_EQ(http->act("inventory-decision", pharmacy,
                            {{"inventoryId", id}, {"expectedUpdateVersion", "stale"}, {"decision", c.decision}}, token)
                      .status, 409) << c.decision;
        const Reply decided = http->act("inventory-decision", pharmacy,
                                        {{"inventoryId", id}, {"expectedUpdateVersion", version}, {"decision", c.decision}},
                                        token);
        ASSERT_EQ(decided.status, 200) << c.decision << ": " << decided.raw;
        EXPECT_NE(decided.body.value("updateVersion", ""), version);
        const json rows = http->read("inventory-search", pharmacy, token, "q=" + encode(std::string("Decision ") + c.decision)).body["rows"];
        ASSERT_EQ(rows.size(), 1u) << c.decision;
        c.check(rows[0]);
    }
    EXPECT_EQ(http->act("inventory-decision", pharmacy, {{"inventoryId", "none"}, {"decision", "b2b"}}, token).status, 404);
}

TEST_F(CommerceActionsTest, ShortageReportsShowInTheDemandAnswer)
{
    ASSERT_EQ(http->act("availability", pharmacy, {{"name", "Ventolin"}, {"available", false}}, token).status, 200);
    json unavailable = http->read("demand", pharmacy, token, "days=30").body["unavailable"];
    EXPECT_NE(std::find(unavailable.begin(), unavailable.end(), "Ventolin"), unavailable.end());
    ASSERT_EQ(http->act("availability", pharmacy, {{"name", "Ventolin"}, {"available", true}}, token).status, 200);
    unavailable = http->read("demand", pharmacy, token, "days=30").body["unavailable"];
    EXPECT_EQ(std::find(unavailable.begin(), unavailable.end(), "Ventolin"), unavailable.end());
    EXPECT_EQ(http->read("demand", pharmacy, token, "days=0").status, 400);
}

TEST_F(CommerceActionsTest, PhotosAttachToItemsAndAreProposedForTheSharedLibrary)
{
    const std::string url = http->act("product-image", pharmacy, {{"imageBase64", onePixelPng}}, token).body.value("imageUrl", "");
    ASSERT_FALSE(url.empty());
    const Reply bare = http->act("inventory", pharmacy, {{"medicineName", "Photo Proposal"}, {"stock", 1}, {"sellingPrice", 3}}, token);
    const std::string id = bare.body.value("inventoryId", "");
    // Without a photo there is nothing to share; the photo attaches with the current version.
    EXPECT_EQ(http->act("share-product-image", pharmacy, {{"inventoryId", id}}, token).status, 409);
    EXPECT_EQ(http->act("inventory-image", pharmacy, {{"inventoryId", id}, {"expectedUpdateVersion", "old"}, {"imageUrl", url}}, token).status, 409);
    ASSERT_EQ(http->act("inventory-image", pharmacy,
                        {{"inventoryId", id}, {"expectedUpdateVersion", bare.body.value("updateVersion", "")}, {"imageUrl", url}},
                        token).status, 200);
    // No barcode and no pack details yet: the product cannot be identified.
    EXPECT_EQ(http->act("share-product-image", pharmacy, {{"inventoryId", id}}, token).body.value("status", ""), "needs_identity");
    ASSERT_EQ(http->act("inventory", pharmacy, {{"inventoryId", id}, {"barcode", "6249990000012"}}, token).status, 200);
    const Reply shared = http->act("share-product-image", pharmacy, {{"inventoryId", id}}, token);
    EXPECT_EQ(shared.body.value("status", ""), "pending_review");
    // Once an administrator approves it, the lookup finds it by barcode.
    const std::string proposal = shared.body.value("proposalId", "");
    ASSERT_EQ(http->admin("POST", "patient/review-image", {{"pharmacyId", pharmacy}, {"proposalId", proposal}}).status, 200);
    const std::string approved = http->read("shared-product-image", pharmacy, token, "barcode=6249990000012").body.value("imageUrl", "");
    EXPECT_NE(approved.find("product_images_v2%2Fcatalog%2F"), std::string::npos) << approved;
    EXPECT_EQ(http->get(approved.substr(approved.find("/v0/b/"))).status, 200);
    const Reply library = http->act("propose-library-image", pharmacy,
                                    {{"targetSource", "medicines"}, {"targetId", "lib1"}, {"medicineName", "Panadol"},
                                     {"barcode", "6249990000012"}, {"imageUrl", url}}, token);
    EXPECT_EQ(library.body.value("status", ""), "already_available");
    EXPECT_EQ(http->act("propose-library-image", pharmacy, {{"targetSource", "elsewhere"}, {"medicineName", "X"}, {"imageUrl", url}}, token).status, 400);
}

TEST_F(CommerceActionsTest, ReportsAreRecordedWithTheirOrder)
{
    const std::string id = placeOrder();
    const Reply r = http->act("report", pharmacy, {{"category", "conduct"}, {"details", "المريض أساء التعامل"}, {"orderId", id}}, token);
    ASSERT_EQ(r.status, 200) << r.raw;
    const json record = http->admin("GET", "records?kind=report&pharmacyId=" + pharmacy + "&id=" + r.body.value("reportId", "")).body["record"];
    EXPECT_EQ(record.value("orderId", ""), id);
    EXPECT_EQ(http->act("report", pharmacy, {{"category", "conduct"}, {"details", "details here"}, {"orderId", "none"}}, token).status, 404);
}

} // namespace
} // namespace selvaro::test
