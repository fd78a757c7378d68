// Who may read what: bearer tokens, pharmacy links, and the error body every refusal carries.
#include "backend_fixture.h"

namespace selvaro::test {
namespace {

using AccessTest = BackendTest;

// Runs one read per table row and compares the HTTP status with the code inside the error body.
// The rows cover a missing or unknown token (401), a pharmacy of another account (403), bad input
// (400) and an order that does not exist (404).
TEST_F(AccessTest, RefusalsCarryStatusCodeAndArabicMessage)
{
    struct Case {
        const char *what;
        std::string path;
        std::string pharmacyId;
        std::string token;
        int status;
        std::string code;
    };
    const std::vector<Case> cases = {
        {"no token", "orders", pharmacy, "", 401, "unauthenticated"},
        {"made-up token", "orders", pharmacy, "sid.not-a-token", 401, "unauthenticated"},
        {"other account's pharmacy", "orders", foreignPharmacy, token, 403, "permission-denied"},
        {"no pharmacy", "orders", "", token, 400, "invalid-argument"},
        {"unknown order", "orders/none-such", pharmacy, token, 404, "not-found"},
        {"stream of a foreign pharmacy", "stream", foreignPharmacy, token, 403, "permission-denied"},
        {"bad cursor", "orders", pharmacy, token, 400, "invalid-argument"},
    };
    for (const Case &c : cases) {
        // The bad cursor row has the same path, pharmacy and token as a normal orders read, so the
        // query alone makes it fail. It is picked by its label: renaming the label in the table
        // without changing this line would send no cursor.
        const std::string query = std::string(c.what) == "bad cursor" ? "cursor=Zm9vYmFy" : "";
        const Reply r = http->read(c.path, c.pharmacyId, c.token, query);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.raw;
        // The checks below index into the body, so a reply that is not a JSON object ends the test
        // before them.
        ASSERT_TRUE(r.body.is_object()) << c.what;
        EXPECT_EQ(r.body["error"].value("code", ""), c.code) << c.what;
        EXPECT_FALSE(r.body["error"].value("message", "").empty()) << c.what;
    }
}

TEST_F(AccessTest, BootstrapListsTheAccountsPharmacies)
{
    const Reply r = http->read("bootstrap", "", token);
    ASSERT_EQ(r.status, 200);
    ASSERT_EQ(r.body["pharmacies"].size(), 2u);
    EXPECT_EQ(r.body["pharmacies"][0].value("id", ""), pharmacy);
    EXPECT_FALSE(r.body["pharmacies"][0].value("name", "").empty());
    EXPECT_TRUE(r.body["uid"].is_string());
}

TEST_F(AccessTest, EverySharedReadAnswersAnObjectForALinkedPharmacy)
{
    // Every path is read twice, first for the linked pharmacy and then for the foreign one, so a
    // path that answers without checking the link shows up as a status other than 403.
    for (const char *path : {"health", "orders", "inventory", "chats", "finance", "notifications", "profile",
                             "app-release", "inventory-search", "catalog", "library", "shared-product-image",
                             "inventory-report", "sales-report", "returns", "return-requests", "demand",
                             "stock-insights"}) {
        const Reply r = http->read(path, pharmacy, token);
        EXPECT_EQ(r.status, 200) << path << ": " << r.raw.substr(0, 200);
        EXPECT_TRUE(r.body.is_object()) << path;
        EXPECT_EQ(http->read(path, foreignPharmacy, token).status, 403) << path;
    }
}

TEST_F(AccessTest, ListsUseTheEnvelope)
{
    for (const char *path : {"orders", "inventory", "chats", "notifications", "catalog", "library",
                             "inventory-report", "returns", "return-requests", "demand", "stock-insights"}) {
        const Reply r = http->read(path, pharmacy, token);
        ASSERT_TRUE(r.body.contains("rows")) << path;
        EXPECT_TRUE(r.body["rows"].is_array()) << path;
        EXPECT_TRUE(r.body["nextCursor"].is_string() || r.body["nextCursor"].is_null()) << path;
        for (const json &row : r.body["rows"])
            EXPECT_TRUE(row.contains("id")) << path;
    }
}

TEST_F(AccessTest, ServerThrottlingAnswers429WithRetryAfter)
{
    // The fault is armed for one request, so the first read uses it up and the last one gets 200
    // again. The wait is expected twice, as text in the header and as a number in the error body.
    ASSERT_EQ(http->admin("POST", "faults/rate-limit", {{"path", "orders"}, {"retryAfter", 30}, {"times", 1}}).status, 200);
    const Reply limited = http->read("orders", pharmacy, token);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.retryAfter, "30");
    EXPECT_EQ(limited.body["error"].value("code", ""), "resource-exhausted");
    EXPECT_EQ(limited.body["error"].value("retryAfter", 0), 30);
    EXPECT_EQ(http->read("orders", pharmacy, token).status, 200);
}

TEST_F(AccessTest, PathFaultsDelayOrFailWithTheGivenBody)
{
    ASSERT_EQ(http->admin("POST", "faults/path",
                          {{"path", "finance"}, {"status", 503}, {"code", "internal"}, {"times", 1}}).status, 200);
    const Reply failed = http->read("finance", pharmacy, token);
    EXPECT_EQ(failed.status, 503);
    EXPECT_EQ(failed.body["error"].value("code", ""), "internal");
    // A given body replaces the usual error object completely, which lets a test send a client an
    // answer it does not expect.
    ASSERT_EQ(http->admin("POST", "faults/path",
                          {{"path", "profile"}, {"status", 400}, {"body", {{"nothing", true}}}, {"times", 1}}).status, 200);
    const Reply odd = http->read("profile", pharmacy, token);
    EXPECT_EQ(odd.status, 400);
    EXPECT_EQ(odd.body, json({{"nothing", true}}));
    ASSERT_EQ(http->admin("POST", "faults/path", {{"path", "health"}, {"dropConnection", true}, {"times", 1}}).status, 200);
    // A dropped connection has no agreed status, so the check only demands that it is not 200. The
    // next read shows that the fault is spent.
    EXPECT_NE(http->read("health", pharmacy, token).status, 200);
    EXPECT_EQ(http->read("health", pharmacy, token).status, 200);
}

TEST_F(AccessTest, TheRequestLogShowsWhatArrived)
{
    const Reply before = http->admin("GET", "requests");
    // The last sequence number so far is the starting point, or 0 for an empty log, so profile
    // reads logged earlier do not count and exactly one row is expected.
    const int64_t since = before.body["rows"].empty() ? 0 : before.body["rows"].back().value("seq", 0);
    http->read("profile", pharmacy, token);
    const Reply after = http->admin("GET", "requests?path=profile&since=" + std::to_string(since));
    ASSERT_EQ(after.body["rows"].size(), 1u);
    EXPECT_EQ(after.body["rows"][0].value("pharmacyId", ""), pharmacy);
    EXPECT_EQ(after.body["rows"][0].value("status", 0), 200);
    // A starting point that is not a whole number is refused, not a server fault.
    for (const char *bad : {"abc", "12x", "99999999999999999999999"})
        EXPECT_EQ(http->admin("GET", std::string("requests?since=") + bad).status, 400) << bad;
}

} // namespace
} // namespace selvaro::test

namespace selvaro::test {
namespace {

TEST(BackendLimits, TheBuiltInLimitAnswers429WithRetryAfter)
{
    // The limit of 5 reads per minute needs a backend of its own, as the other tests read far more
    // often. Signing in does not count as a read: all five reads after it must still pass, and the
    // sixth is refused.
    BackendProcess backend({QStringLiteral("empty"), 15, 3600, {QStringLiteral("--reads-per-minute"), QStringLiteral("5")}});
    ASSERT_TRUE(backend.start());
    HttpsClient http(backend);
    const std::string token = http.signIn(backend.email().toStdString(), backend.password().toStdString());
    const std::string pharmacy = backend.pharmacyId().toStdString();
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(http.read("orders", pharmacy, token).status, 200) << i;
    const Reply limited = http.read("orders", pharmacy, token);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body["error"].value("code", ""), "resource-exhausted");
    const int retryAfter = std::atoi(limited.retryAfter.c_str());
    // A missing or non-numeric header becomes 0 in atoi and fails the lower bound. The upper bound
    // is the minute over which reads are counted.
    EXPECT_GE(retryAfter, 1);
    EXPECT_LE(retryAfter, 60);
    // Actions are counted apart from reads.
    EXPECT_EQ(http.act("notification-read-all", pharmacy, json::object(), token).status, 200);
}

TEST(BackendSimulator, PatientsPlaceOrdersAndTheStreamAnnouncesThem)
{
    // Patients act by themselves every 0.2 seconds here, so the test places no order and only
    // waits for the stream to name both resources.
    BackendProcess backend({QStringLiteral("demo"), 15, 3600,
                            {QStringLiteral("--simulate"), QStringLiteral("--simulate-seconds"), QStringLiteral("0.2")}});
    ASSERT_TRUE(backend.start());
    HttpsClient http(backend);
    const std::string token = http.signIn(backend.email().toStdString(), backend.password().toStdString());
    const std::string pharmacy = backend.pharmacyId().toStdString();
    StreamReader stream(http, pharmacy, token);
    EXPECT_TRUE(stream.waitFor("{\"resource\":\"orders\"}", 30));
    EXPECT_TRUE(stream.waitFor("{\"resource\":\"chats\"}", 30));
}

} // namespace
} // namespace selvaro::test
