// Hostile input against the running back end: oversized and deeply nested bodies, long request
// ids, foreign photo addresses, nonsense numbers and names, text limits in Arabic, invalid UTF-8,
// GET with a body and too many streams. Each case checks the answer and that neither memory nor
// the stored data moved.
#include "backend_fixture.h"

#include <algorithm>
#include <csignal>
#include <chrono>
#include <functional>
#include <thread>

namespace selvaro::test {
namespace {

using HostileInputTest = BackendTest;

// The back end closes connections whose bodies it refuses unread; the client's next write to
// such a connection must fail, not end the test program.
[[maybe_unused]] const bool ignoreBrokenPipes = (std::signal(SIGPIPE, SIG_IGN), true);

const std::string actions = "/desktopPharmacyApi/v1/actions/";

std::string repeat(const std::string &unit, size_t times)
{
    std::string out;
    out.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

const std::string arabicLetter = "\xd8\xa8";   // ب, two bytes in UTF-8

int64_t residentBytes(HttpsClient &http)
{
    return http.admin("GET", "state").body.value("residentBytes", int64_t(0));
}

// Posts a raw body; 0 when the server closed the connection before answering.
int postRaw(HttpsClient &http, const std::string &path, const std::string &body, const std::string &token)
{
    auto c = http.client();
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    auto r = c->Post(path.c_str(), headers, body, "application/json");
    return r ? r->status : 0;
}

int appliedOperations(HttpsClient &http, const std::string &requestId)
{
    return http.admin("GET", "actions?requestId=" + encode(requestId)).body.value("applied", -1);
}

TEST_F(HostileInputTest, LargeAndDeepBodiesAreRefusedWithoutGrowingMemory)
{
    const int64_t before = residentBytes(*http);
    const std::string path = actions + "message?pharmacyId=" + encode(pharmacy);
    struct Case {
        const char *what;
        std::string body;
        std::string token;
        std::vector<int> statuses;   // 0: cut before an answer, as the body was never read
    };
    const std::vector<Case> cases = {
        {"15 MB of [ without a token", std::string(15 * 1024 * 1024, '['), "", {401, 0}},
        {"15 MB of [ with a made-up token", std::string(15 * 1024 * 1024, '['), "sid.none", {401, 0}},
        {"300 KB action body", "{\"requestId\":\"big\",\"text\":\"" + std::string(300 * 1024, 'a') + "\"}", token, {413, 0}},
        {"nesting 40 deep", "{\"requestId\":\"deep\",\"chatId\":" + std::string(40, '[') + std::string(40, ']') + "}", token, {400}},
        {"10 MB request id without a token", "{\"requestId\":\"" + std::string(10 * 1024 * 1024, 'x') + "\"}", "", {401, 0}},
    };
    for (const Case &c : cases) {
        const int status = postRaw(*http, path, c.body, c.token);
        EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), status), c.statuses.end())
            << c.what << ": " << status;
    }
    const std::string images = actions + "product-image?pharmacyId=" + encode(pharmacy);
    EXPECT_NE(postRaw(*http, images, "{\"requestId\":\"img\",\"imageBase64\":\"" + std::string(3'000'000, 'A') + "\"}", token), 200);
    EXPECT_EQ(http->read("health", pharmacy, token).status, 200);
    EXPECT_LT(residentBytes(*http) - before, 48 * 1024 * 1024);
    const Reply log = http->admin("GET", "requests");
    for (const json &row : log.body["rows"])
        EXPECT_LE(row.value("requestId", "").size(), 128u * 4);
}

TEST_F(HostileInputTest, RequestIdsOverOneHundredTwentyEightCharactersAreNeitherRunNorLogged)
{
    struct Case {
        std::string requestId;
        int status;
    };
    const std::vector<Case> cases = {
        {repeat(arabicLetter, 128), 200},
        {repeat(arabicLetter, 129), 400},
        {std::string(129, 'r'), 400},
    };
    for (const Case &c : cases) {
        const Reply r = http->act("notification-read-all", pharmacy, {{"requestId", c.requestId}}, token);
        EXPECT_EQ(r.status, c.status) << c.requestId.size() << " bytes";
        EXPECT_EQ(appliedOperations(*http, c.requestId), c.status == 200 ? 1 : 0);
        bool logged = false;
        const Reply log = http->admin("GET", "requests?path=actions/notification-read-all");
        for (const json &row : log.body["rows"])
            logged = logged || row.value("requestId", "") == c.requestId;
        EXPECT_EQ(logged, c.status == 200);
    }
}

TEST_F(HostileInputTest, PhotoAddressesMustNameThisPharmacysStoredProductPhotoWithItsToken)
{
    const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";
    const std::string own = http->act("product-image", pharmacy, {{"imageBase64", png}}, token).body.value("imageUrl", "");
    const std::string otherPharmacy = backend->pharmacyId(0, 1).toStdString();
    const std::string foreign = http->act("product-image", otherPharmacy, {{"imageBase64", png}}, token).body.value("imageUrl", "");
    ASSERT_FALSE(own.empty());
    ASSERT_FALSE(foreign.empty());
    const std::string prescriptionOrder = placeOrder(true);
    const std::string base = own.substr(0, own.find("/o/") + 3);
    const std::string tokenPart = own.substr(own.find("?"));
    const std::string shared = http->read("library", pharmacy, token).body["rows"][0].value("imageUrl", "");

    const Reply created = http->act("inventory", pharmacy, {{"medicineName", "Photo Target"}, {"stock", 1}, {"sellingPrice", 2}}, token);
    ASSERT_EQ(created.status, 200) << created.raw;
    const std::string item = created.body.value("inventoryId", "");
    struct Case {
        const char *what;
        std::string url;
        int status;
    };
    const std::vector<Case> cases = {
        {"own upload", own, 200},
        {"own upload, wrong token", own.substr(0, own.find("token=")) + "token=wrong", 400},
        {"own upload, no token", own.substr(0, own.find("&token=")), 400},
        {"another pharmacy's upload", foreign, 400},
        {"a prescription by its path", base + encode("prescriptions/" + pharmacy + "/" + prescriptionOrder + ".png") + tokenPart, 400},
        {"out of storage", base + "..%2F..%2Fselvaro.db" + tokenPart, 400},
        {"an absolute path", base + "%2Fetc%2Fpasswd" + tokenPart, 400},
        {"another host", "https://example.com/v0/b/x/o/a.png?alt=media&token=t", 400},
        {"the stored marker alone", "selvaro-object:x", 400},
        {"the stored marker and another bucket", "selvaro-object:/v0/b/other/o/a.png?alt=media&token=t", 400},
    };
    for (const Case &c : cases) {
        const Reply r = http->act("inventory-image", pharmacy,
                                  {{"inventoryId", item}, {"expectedUpdateVersion", nullptr}, {"imageUrl", c.url}}, token);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.raw;
        const Reply proposal = http->act("propose-library-image", pharmacy,
                                         {{"targetSource", "medicines"}, {"medicineName", "Photo Target"}, {"imageUrl", c.url}},
                                         token);
        EXPECT_EQ(proposal.status == 200, c.status == 200) << c.what << ": " << proposal.raw;
    }
    if (!shared.empty()) {
        EXPECT_EQ(http->act("inventory-image", pharmacy, {{"inventoryId", item}, {"imageUrl", shared}}, token).status, 200);
    }
    // Nothing refused reached the shared catalogue.
    const Reply proposals = http->admin("GET", "records?kind=shared_image&pharmacyId=");
    for (const json &proposal : proposals.body["rows"])
        EXPECT_EQ(proposal.value("imageUrl", "").find("prescriptions"), std::string::npos);
}

TEST_F(HostileInputTest, NumbersAreNumbersOrPlainDecimalsAndAmountsKeepThousandths)
{
    struct Case {
        json price;
        int status;
    };
    const std::vector<Case> prices = {
        {"0x10", 400}, {"0x1p4", 400}, {" 7 ", 400}, {"1e2", 400}, {"inf", 400}, {"nan", 400},
        {"-0", 400}, {"", 400}, {"7.5", 200}, {12.25, 200}, {0.0004, 400},
    };
    for (const Case &c : prices) {
        const Reply r = http->act("inventory", pharmacy, {{"medicineName", "Number Item"}, {"stock", 1}, {"sellingPrice", c.price}}, token);
        EXPECT_EQ(r.status, c.status) << c.price.dump() << ": " << r.raw;
    }
    const Reply r = http->act("inventory", pharmacy,
                              {{"medicineName", "Rounded Item"}, {"stock", 1}, {"sellingPrice", 1},
                               {"costPrice", 0.0004}, {"dailySalesRate", -0.0}}, token);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["item"]["costPrice"].dump(), "0.0");
    EXPECT_EQ(r.body["item"]["dailySalesRate"].dump(), "0.0");
    const Reply quote = http->act("quote", pharmacy,
                                  {{"orderId", placeOrder()},
                                   {"items", json::array({{{"name", "Panadol"}, {"quantity", "1e1"}, {"price", 1}}})}},
                                  token);
    EXPECT_EQ(quote.status, 400) << quote.raw;
}

TEST_F(HostileInputTest, NamesNeedVisibleLettersAndNoControlOrBidiCharacters)
{
    struct Case {
        const char *what;
        std::string name;
        int status;
    };
    const std::vector<Case> cases = {
        {"zero-width spaces", "\xe2\x80\x8b\xe2\x80\x8b\xe2\x80\x8b", 400},
        {"no-break spaces", "\xc2\xa0\xc2\xa0\xc2\xa0", 400},
        {"a right-to-left override", "Panadol\xe2\x80\xae", 400},
        {"a NUL", std::string("Pana\0dol", 8), 400},
        {"one Arabic letter", arabicLetter, 400},
        {"one letter and a zero-width space", arabicLetter + "\xe2\x80\x8b", 400},
        {"punctuation only", "--", 400},
        {"shadda only", "\xd9\x91\xd9\x91\xd9\x91", 400},
        {"tatweel only", "\xd9\x80\xd9\x80\xd9\x80", 400},
        {"harakat and tatweel", "\xd9\x80\xd9\x8e\xd9\x80\xd9\x90", 400},
        {"an Arabic letter mark", arabicLetter + arabicLetter + "\xd8\x9c", 400},
        {"a right-to-left mark", "\xe2\x80\x8f" + arabicLetter + arabicLetter, 400},
        {"a line separator", arabicLetter + "\xe2\x80\xa8" + arabicLetter, 400},
        {"two letters with shadda and tatweel", "\xd8\xa8\xd9\x91\xd9\x80\xd8\xaf", 200},
        {"two Arabic letters", arabicLetter + arabicLetter, 200},
        {"Arabic with a space", "\xd8\xa8\xd9\x86 \xd8\xaf", 200},
    };
    for (const Case &c : cases) {
        const Reply r = http->act("inventory", pharmacy, {{"medicineName", c.name}, {"stock", 1}, {"sellingPrice", 2}}, token);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.raw;
    }
}

TEST_F(HostileInputTest, TextLimitsCountArabicCharacters)
{
    const std::string chat = http->admin("POST", "patient/message", {{"pharmacyId", pharmacy}, {"text", "hello"}}).body.value("chatId", "");
    ASSERT_FALSE(chat.empty());
    const Reply created = http->act("inventory", pharmacy, {{"medicineName", "Limit Item"}, {"stock", 1}, {"sellingPrice", 2}}, token);
    const std::string item = created.body.value("inventoryId", "");
    struct Case {
        const char *action;
        std::function<json(const std::string &)> body;
        size_t limit;
    };
    const std::vector<Case> cases = {
        {"message", [&](const std::string &t) { return json{{"chatId", chat}, {"text", t}}; }, 2000},
        {"cancel", [&](const std::string &t) { return json{{"orderId", placeOrder()}, {"reason", t}}; }, 500},
        {"report", [&](const std::string &t) { return json{{"category", "other"}, {"details", t}}; }, 2000},
        {"inventory", [&](const std::string &t) { return json{{"inventoryId", item}, {"medicineName", t}}; }, 200},
        {"inventory", [&](const std::string &t) { return json{{"inventoryId", item}, {"description", t}}; }, 2000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(http->act(c.action, pharmacy, c.body(repeat(arabicLetter, c.limit)), token).status, 200)
            << c.action << " at " << c.limit;
        EXPECT_EQ(http->act(c.action, pharmacy, c.body(repeat(arabicLetter, c.limit + 1)), token).status, 400)
            << c.action << " past " << c.limit;
    }
}

TEST_F(HostileInputTest, InvalidUtf8IsRefusedInBodiesAndLoggedEscapedFromQueries)
{
    const std::string path = actions + "notification-read-all?pharmacyId=" + encode(pharmacy);
    for (const std::string &bad : {std::string("\xc0\xaf"), std::string("\xed\xa0\x80"), std::string("\xf4\x90\x80\x80"),
                                  std::string("\xff")}) {
        const std::string id = newRequestId();
        EXPECT_EQ(postRaw(*http, path, "{\"requestId\":\"" + id + bad + "\"}", token), 400);
        EXPECT_EQ(appliedOperations(*http, id + bad), 0);
    }
    EXPECT_EQ(http->read("orders", pharmacy, token, "q=%ff").status, 200);
    const Reply log = http->admin("GET", "requests");
    ASSERT_EQ(log.status, 200) << log.raw.substr(0, 200);
    EXPECT_EQ(http->read("orders", pharmacy + "\xff", token).status, 403);
    const Reply again = http->admin("GET", "requests");
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.body["rows"].back().value("pharmacyId", ""), pharmacy + "%FF");
}

TEST_F(HostileInputTest, AGetWithABodyIsRefusedAndTheConnectionStaysUsable)
{
    auto c = http->client();
    c->set_keep_alive(true);
    httplib::Request req;
    req.method = "GET";
    req.path = "/desktopPharmacyApi/v1/health?pharmacyId=" + encode(pharmacy);
    req.headers = {{"Authorization", "Bearer " + token}};
    req.body = std::string(20000, 'x');
    auto refused = c->send(req);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    for (int i = 0; i < 3; ++i) {
        auto r = c->Get(("/desktopPharmacyApi/v1/health?pharmacyId=" + encode(pharmacy)).c_str(),
                        {{"Authorization", "Bearer " + token}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
}

TEST_F(HostileInputTest, StreamsAreCappedPerAccountWithRetryAfter)
{
    // Streams of earlier cases close asynchronously.
    for (int i = 0; i < 200 && http->admin("GET", "streams").body.value("count", 0) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::unique_ptr<StreamReader>> open;
    for (int i = 0; i < 20; ++i)
        open.push_back(std::make_unique<StreamReader>(*http, pharmacy, token));
    for (auto &s : open)
        ASSERT_TRUE(s->waitFor("heartbeat"));
    const Reply refused = http->read("stream", pharmacy, token);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body["error"].value("code", ""), "resource-exhausted");
    EXPECT_FALSE(refused.retryAfter.empty());
    // The other account is not affected, and requests go on.
    StreamReader other(*http, foreignPharmacy, otherToken);
    EXPECT_TRUE(other.waitFor("heartbeat"));
    EXPECT_EQ(http->read("orders", pharmacy, token).status, 200);
    open.clear();
    for (int i = 0; i < 200 && http->admin("GET", "streams?pharmacyId=" + pharmacy).body.value("count", 0) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    StreamReader again(*http, pharmacy, token);
    EXPECT_TRUE(again.waitFor("heartbeat"));
}

TEST_F(HostileInputTest, StalledHeartbeatsAreSilentFromTheOpening)
{
    ASSERT_EQ(http->admin("POST", "faults/stall-heartbeats", {{"stalled", true}}).status, 200);
    StreamReader stream(*http, pharmacy, token);
    for (int i = 0; i < 200 && http->admin("GET", "streams?pharmacyId=" + pharmacy).body.value("count", 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(http->admin("POST", "stream/event", {{"pharmacyId", pharmacy}, {"data", {{"resource", "orders"}}}}).status, 200);
    ASSERT_TRUE(stream.waitFor("invalidate"));
    EXPECT_EQ(stream.text().find("heartbeat"), std::string::npos) << stream.text();
}

} // namespace
} // namespace selvaro::test
