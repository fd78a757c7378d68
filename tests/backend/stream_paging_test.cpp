// Event-stream framing and commands, paging while rows are added, storage downloads, and a
// restart that keeps everything.
#include "backend_fixture.h"

#include <QFileInfo>

#include <functional>
#include <set>

namespace selvaro::test {
namespace {

using StreamTest = BackendTest;

bool waitStreams(HttpsClient &http, size_t count)
{
    for (int i = 0; i < 500; ++i) {
        if (http.admin("GET", "streams").body.value("count", 0u) == count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_F(StreamTest, HeartbeatsAndInvalidationsAreNameLinesFollowedByJsonDataLines)
{
    StreamReader stream(*http, pharmacy, token);
    ASSERT_TRUE(stream.waitFor("event: heartbeat\ndata: {"));
    EXPECT_EQ(stream.status(), 200);
    const std::string id = placeOrder();
    ASSERT_TRUE(stream.waitFor("event: invalidate\ndata: {\"resource\":\"orders\"}\n"));
    EXPECT_TRUE(stream.waitFor("data: {\"resource\":\"notifications\"}"));
    // Heartbeats keep coming (every second in this suite).
    const size_t beats = [&] {
        const std::string t = stream.text();
        size_t n = 0;
        for (size_t at = t.find("event: heartbeat"); at != std::string::npos; at = t.find("event: heartbeat", at + 1))
            ++n;
        return n;
    }();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const std::string later = stream.text();
    size_t after = 0;
    for (size_t at = later.find("event: heartbeat"); at != std::string::npos; at = later.find("event: heartbeat", at + 1))
        ++after;
    EXPECT_GE(after, beats + 1);
    // Every data line is complete JSON.
    size_t pos = 0;
    while ((pos = later.find("data: ", pos)) != std::string::npos) {
        const size_t end = later.find('\n', pos);
        if (end == std::string::npos)
            break;
        EXPECT_FALSE(json::parse(later.substr(pos + 6, end - pos - 6), nullptr, false).is_discarded());
        pos = end;
    }
    // A change in another pharmacy is not announced here.
    stream.stop();
    (void)id;
}

TEST_F(StreamTest, AClientThatAcceptsGzipStillGetsEventsAsTheyHappen)
{
    // A compressed stream would sit in the compressor until enough bytes gather.
    StreamReader stream(*http, pharmacy, token, "gzip, deflate");
    ASSERT_TRUE(stream.waitFor("event: heartbeat\ndata: {", 10));
    placeOrder();
    EXPECT_TRUE(stream.waitFor("{\"resource\":\"orders\"}", 10));
}

TEST_F(StreamTest, ChangesOfOtherPharmaciesStayOnTheirOwnStreams)
{
    StreamReader mine(*http, pharmacy, token);
    ASSERT_TRUE(mine.waitFor("heartbeat"));
    const std::string other = backend->pharmacyId(0, 1).toStdString();
    ASSERT_EQ(http->admin("POST", "patient/order", {{"pharmacyId", other}}).status, 200);
    ASSERT_EQ(http->admin("POST", "stream/event", {{"pharmacyId", pharmacy}, {"event", "invalidate"}, {"data", {{"resource", "marker"}}}}).status, 200);
    ASSERT_TRUE(mine.waitFor("marker"));
    EXPECT_EQ(mine.text().find("\"orders\""), std::string::npos);
}

TEST_F(StreamTest, AdminCommandsEndBreakLockAndCorruptTheStream)
{
    struct Case {
        const char *command;
        json body;
        std::string expect;    // text the stream must show before it ends
    };
    const std::vector<Case> cases = {
        {"stream/end", json::object(), ""},
        {"stream/break", json::object(), ""},
        {"stream/locked", {{"email", backend->email().toStdString()}}, "event: locked\ndata: {}"},
        {"stream/rotate", json::object(), "event: rotate\ndata: {}"},
    };
    for (const Case &c : cases) {
        StreamReader stream(*http, pharmacy, token);
        ASSERT_TRUE(stream.waitFor("heartbeat")) << c.command;
        ASSERT_TRUE(waitStreams(*http, 1)) << c.command;
        ASSERT_EQ(http->admin("POST", c.command, c.body).status, 200) << c.command;
        EXPECT_TRUE(stream.waitFinished()) << c.command;
        if (!c.expect.empty()) {
            EXPECT_NE(stream.text().find(c.expect), std::string::npos) << c.command;
        }
        ASSERT_TRUE(waitStreams(*http, 0)) << c.command;
    }
    StreamReader corrupt(*http, pharmacy, token);
    ASSERT_TRUE(corrupt.waitFor("heartbeat"));
    ASSERT_EQ(http->admin("POST", "stream/corrupt", json::object()).status, 200);
    EXPECT_TRUE(corrupt.waitFor("data: {\"resource\": \n"));
}

TEST_F(StreamTest, StalledHeartbeatsStopUntilReleased)
{
    StreamReader stream(*http, pharmacy, token);
    ASSERT_TRUE(stream.waitFor("heartbeat"));
    ASSERT_EQ(http->admin("POST", "faults/stall-heartbeats", {{"stalled", true}}).status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const size_t size = stream.text().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(stream.text().size(), size);
    ASSERT_EQ(http->admin("POST", "faults/stall-heartbeats", {{"stalled", false}}).status, 200);
    const std::string before = stream.text();
    for (int i = 0; i < 200 && stream.text() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(stream.text(), before);
}

TEST_F(StreamTest, APageWalkNeitherRepeatsNorSkipsRowsWhileNewOrdersArrive)
{
    std::set<std::string> original;
    const json stored = http->admin("GET", "records?kind=order&pharmacyId=" + pharmacy).body["rows"];
    for (const json &o : stored)
        original.insert(o.value("id", ""));
    std::set<std::string> seen;
    std::string cursor;
    int pages = 0;
    do {
        const Reply page = http->read("orders", pharmacy, token, cursor.empty() ? "" : "cursor=" + encode(cursor));
        ASSERT_EQ(page.status, 200) << page.raw;
        for (const json &row : page.body["rows"])
            EXPECT_TRUE(seen.insert(row.value("id", "")).second) << "repeated " << row.value("id", "");
        placeOrder();   // a new order arrives between pages
        cursor = page.body["nextCursor"].is_string() ? page.body["nextCursor"].get<std::string>() : "";
        ++pages;
    } while (!cursor.empty() && pages < 100);
    EXPECT_GT(pages, 2);
    for (const std::string &id : original)
        EXPECT_TRUE(seen.count(id)) << "skipped " << id;
}

TEST_F(StreamTest, AStatusFilteredWalkListsExactlyTheStoredOrdersOfThatStatus)
{
    const json stored = http->admin("GET", "records?kind=order&pharmacyId=" + pharmacy).body["rows"];
    const std::set<std::string> closed = {"completed", "cancelled", "not_found"};
    struct Case {
        std::string query;
        std::function<bool(const json &)> wanted;
    };
    const std::vector<Case> cases = {
        {"status=active&limit=7", [&](const json &o) { return !closed.count(o.value("status", "")); }},
        {"status=completed", [](const json &o) { return o.value("status", "") == "completed"; }},
        {"status=nothing-has-this", [](const json &) { return false; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::string> expected;   // newest first, as the admin lists them
        for (const json &o : stored) {
            if (c.wanted(o))
                expected.push_back(o.value("id", ""));
        }
        std::vector<std::string> listed;
        std::string cursor;
        int pages = 0;
        do {
            const Reply page = http->read("orders", pharmacy, token,
                                          c.query + (cursor.empty() ? "" : "&cursor=" + encode(cursor)));
            ASSERT_EQ(page.status, 200) << page.raw;
            for (const json &row : page.body["rows"])
                listed.push_back(row.value("id", ""));
            cursor = page.body["nextCursor"].is_string() ? page.body["nextCursor"].get<std::string>() : "";
        } while (!cursor.empty() && ++pages < 1000);
        EXPECT_EQ(listed, expected);
    }
}

TEST_F(StreamTest, UploadedPhotosDownloadFromTheStorageHostWithTheirToken)
{
    // A 1x1 PNG.
    const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";
    const Reply up = http->act("product-image", pharmacy, {{"imageBase64", png}}, token);
    ASSERT_EQ(up.status, 200) << up.raw;
    const std::string url = up.body.value("imageUrl", "");
    const std::string head = "https://localhost:" + std::to_string(http->port) + "/v0/b/";
    ASSERT_EQ(url.rfind(head, 0), 0u) << url;
    EXPECT_NE(url.find("alt=media&token="), std::string::npos);
    const std::string path = url.substr(url.find("/v0/b/"));
    const Reply image = http->get(path);
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.raw.substr(1, 3), "PNG");
    EXPECT_EQ(http->get(path.substr(0, path.find("token=")) + "token=wrong").status, 403);
    // The address attaches to a stock item and comes back unchanged.
    const Reply item = http->act("inventory", pharmacy, {{"medicineName", "Photo Item"}, {"stock", 1}, {"sellingPrice", 2}, {"imageUrl", url}}, token);
    ASSERT_EQ(item.status, 200) << item.raw;
    EXPECT_EQ(item.body["item"].value("imageUrl", ""), url);
}

TEST_F(StreamTest, PrescriptionImagesAndReleaseInstallerAreServed)
{
    const std::string id = placeOrder(true);
    const json o = order(id);
    EXPECT_TRUE(o.value("isPrescription", false));
    EXPECT_TRUE(o["prescriptionAi"].is_object());
    const Reply image = http->read("orders/" + id + "/prescription", pharmacy, token);
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.raw.substr(1, 3), "PNG");
    EXPECT_EQ(http->read("orders/" + placeOrder() + "/prescription", pharmacy, token).status, 404);

    const json release = http->read("app-release", pharmacy, token).body;
    EXPECT_EQ(release.value("version", ""), SELVARO_VERSION_NUMBER);
    EXPECT_EQ(release.value("build", 0), SELVARO_BUILD_NUMBER);
    const std::string url = release.value("downloadUrl", "");
    const Reply installer = http->get(url.substr(url.find("/v0/b/")));
    ASSERT_EQ(installer.status, 200);
    EXPECT_EQ(static_cast<int64_t>(installer.raw.size()), release.value("size", 0));
    ASSERT_EQ(http->admin("POST", "release", {{"version", "1.5.12"}, {"notes", "إصلاحات"}}).status, 200);
    EXPECT_EQ(http->read("app-release", pharmacy, token).body.value("version", ""), "1.5.12");
}

TEST(BackendRestart, NothingIsLostAcrossARestart)
{
    BackendProcess backend({QStringLiteral("demo"), 15, 3600, {}});
    ASSERT_TRUE(backend.start());
    HttpsClient http(backend);
    const std::string token = http.signIn(backend.email().toStdString(), backend.password().toStdString());
    const std::string pharmacy = backend.pharmacyId().toStdString();
    const std::string requestId = newRequestId();
    const Reply created = http.act("inventory", pharmacy, {{"requestId", requestId}, {"medicineName", "Kept Across Restarts"}, {"stock", 2}, {"sellingPrice", 4}}, token);
    ASSERT_EQ(created.status, 200);
    const std::string refresh = http.refreshToken;
    const json before = http.read("orders", pharmacy, token).body;

    // A clean stop (SIGTERM) folds the write-ahead log into the database file.
    backend.stop();
    const QFileInfo wal(backend.dataDir() + QStringLiteral("/selvaro.db-wal"));
    EXPECT_TRUE(!wal.exists() || wal.size() == 0);
    QString error;
    ASSERT_TRUE(backend.restart(&error)) << error.toStdString();
    http.reset(backend);
    // ID tokens and refresh tokens survive, and so do the data and the request ids.
    EXPECT_EQ(http.read("inventory-search", pharmacy, token, "q=Kept").body["rows"].size(), 1u);
    EXPECT_EQ(http.read("operation", pharmacy, token, "requestId=" + requestId).body.value("status", ""), "committed");
    EXPECT_EQ(http.read("orders", pharmacy, token).body["rows"], before["rows"]);
    EXPECT_EQ(http.postForm("/securetoken/v1/token?key=" + http.apiKey,
                            "grant_type=refresh_token&refresh_token=" + encode(refresh)).status, 200);
}

} // namespace
} // namespace selvaro::test

namespace selvaro::test {
namespace {

using ReportsTest = BackendTest;

TEST_F(ReportsTest, ChatMessagesPageBackwardsFromTheNewest)
{
    // One of the demo's chats has more messages than one page.
    std::string chatId;
    const json chats = http->read("chats", pharmacy, token).body["rows"];
    for (const json &chat : chats) {
        const Reply first = http->read("chats/" + chat.value("id", "") + "/messages", pharmacy, token);
        if (first.body["nextCursor"].is_string()) {
            chatId = chat.value("id", "");
            break;
        }
    }
    ASSERT_FALSE(chatId.empty());
    std::vector<json> all;
    std::string cursor;
    std::string newerFirst;   // createdAt of the first row of the page read before (a newer page)
    do {
        const Reply page = http->read("chats/" + chatId + "/messages", pharmacy, token,
                                      cursor.empty() ? "" : "cursor=" + encode(cursor));
        ASSERT_EQ(page.status, 200);
        const json rows = page.body["rows"];
        ASSERT_FALSE(rows.empty());
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_LE(rows[i - 1].value("createdAt", ""), rows[i].value("createdAt", ""));
        if (!newerFirst.empty()) {
            EXPECT_LE(rows.back().value("createdAt", ""), newerFirst);
        }
        newerFirst = rows.front().value("createdAt", "");
        all.insert(all.end(), rows.begin(), rows.end());
        cursor = page.body["nextCursor"].is_string() ? page.body["nextCursor"].get<std::string>() : "";
    } while (!cursor.empty());
    std::set<std::string> ids;
    for (const json &m : all)
        EXPECT_TRUE(ids.insert(m.value("id", "")).second);
    EXPECT_GT(all.size(), 30u);
}

TEST_F(ReportsTest, FinanceAndSalesFiguresAddUp)
{
    const json finance = http->read("finance", pharmacy, token).body;
    // The reply shows the latest 50 settlements; "settlements" pages through all of them.
    ASSERT_EQ(finance["settlements"]["rows"].size(), 50u);
    ASSERT_TRUE(finance["settlements"]["nextCursor"].is_string());
    const auto all = [&](const std::string &path) {
        std::vector<json> rows;
        std::string cursor;
        do {
            const Reply page = http->read(path, pharmacy, token, cursor.empty() ? "" : "cursor=" + encode(cursor));
            EXPECT_EQ(page.status, 200) << page.raw;
            for (const json &row : page.body["rows"])
                rows.push_back(row);
            cursor = page.body["nextCursor"].is_string() ? page.body["nextCursor"].get<std::string>() : "";
        } while (!cursor.empty() && rows.size() < 100000);
        return rows;
    };
    const std::vector<json> settlements = all("settlements");
    for (size_t i = 0; i < 50; ++i)
        EXPECT_EQ(settlements[i], finance["settlements"]["rows"][i]);
    int64_t commissions = 0;
    for (const json &row : settlements)
        commissions += row.value("commissionMillis", 0);
    int64_t paid = 0;
    const std::vector<json> payments = all("payments");
    EXPECT_EQ(payments.size(), finance["payments"]["rows"].size());
    for (const json &row : payments)
        paid += row.value("amountMillis", 0);
    EXPECT_GT(commissions, paid);
    EXPECT_GT(paid, 0);
    EXPECT_EQ(finance.value("commissionDebtMillis", -1), std::max<int64_t>(0, commissions - paid));

    const json sales = http->read("sales-report", pharmacy, token, "days=60").body;
    int64_t count = 0, gross = 0, refunds = 0, net = 0;
    for (const json &day : sales["daily"]) {
        count += day.value("count", 0);
        gross += day.value("grossMillis", 0);
        refunds += day.value("refundsMillis", 0);
        net += day.value("netReceiptsMillis", 0);
    }
    // The days' net receipts add up to the period's: sales less refunds less the commission
    // after reversals.
    const json totals = sales["totals"];
    EXPECT_EQ(net, totals.value("grossMillis", 0) - totals.value("refundsMillis", 0) -
                       totals.value("commissionMillis", 0) +
                       totals.value("reversedCommissionMillis", 0));
    EXPECT_EQ(totals.value("netReceiptsMillis", -1), net);
    EXPECT_LT(net, gross - refunds);
    EXPECT_EQ(sales["daily"].size(), 60u);
    EXPECT_EQ(sales["totals"].value("count", -1), count);
    EXPECT_EQ(sales["totals"].value("grossMillis", -1), gross);
    EXPECT_EQ(sales["totals"].value("refundsMillis", -1), refunds);
    const json counts = sales["orderCounts"];
    EXPECT_EQ(counts.value("total", -1),
              counts.value("completed", 0) + counts.value("cancelled", 0) + counts.value("active", 0));
    EXPECT_FALSE(sales.value("truncated", true));
}

TEST_F(ReportsTest, InventoryReportFlagsFollowTheStoredItem)
{
    struct Case {
        json item;
        std::vector<std::string> flags;
    };
    const std::vector<Case> cases = {
        {{{"stock", 0}, {"expiryDate", "2000-01-01"}, {"dailySalesRate", 1}}, {"out", "expired"}},
        {{{"stock", 3}, {"lowStockAlert", 5}, {"expiryDate", "2099-01-01"}, {"dailySalesRate", nullptr}}, {"low", "sales_unknown"}},
        {{{"stock", 50}, {"expiryDate", ""}, {"dailySalesRate", 0}}, {"expiry_unknown", "slow"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        json body = c.item;
        body["medicineName"] = "Signal Case " + std::to_string(++n);
        body["sellingPrice"] = 4;
        ASSERT_EQ(http->act("inventory", pharmacy, body, token).status, 200);
        const json rows = http->read("inventory-report", pharmacy, token, "q=" + encode(body["medicineName"])).body["rows"];
        ASSERT_EQ(rows.size(), 1u);
        const json flags = rows[0]["signals"]["flags"];
        EXPECT_EQ(flags.size(), c.flags.size()) << flags.dump();
        for (const std::string &f : c.flags)
            EXPECT_NE(std::find(flags.begin(), flags.end(), f), flags.end()) << body["medicineName"] << " " << f;
    }
}

} // namespace
} // namespace selvaro::test
