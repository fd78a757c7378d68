#include "backend_fixture.h"

namespace selvaro::test {

BackendProcess *BackendTest::backend = nullptr;
HttpsClient *BackendTest::http = nullptr;
std::string BackendTest::token;
std::string BackendTest::otherToken;
std::string BackendTest::pharmacy;
std::string BackendTest::foreignPharmacy;

void BackendTest::SetUpTestSuite()
{
    BackendProcess::Options options;
    options.heartbeatSeconds = 1;
    backend = new BackendProcess(options);
    QString error;
    if (!backend->start(&error)) {
        ADD_FAILURE() << "back end did not start: " << error.toStdString();
        return;
    }
    http = new HttpsClient(*backend);
    token = http->signIn(backend->email(0).toStdString(), backend->password(0).toStdString());
    otherToken = http->signIn(backend->email(1).toStdString(), backend->password(1).toStdString());
    pharmacy = backend->pharmacyId(0, 0).toStdString();
    foreignPharmacy = backend->pharmacyId(1, 0).toStdString();
}

void BackendTest::TearDownTestSuite()
{
    delete http;
    http = nullptr;
    delete backend;
    backend = nullptr;
}

void BackendTest::SetUp()
{
    ASSERT_TRUE(backend && backend->isRunning());
    ASSERT_FALSE(token.empty());
    http->admin("POST", "faults/clear");
}

std::string BackendTest::placeOrder(bool prescription)
{
    const Reply r = http->admin("POST", "patient/order",
                                {{"pharmacyId", pharmacy},
                                 {"items", json::array({{{"name", "Panadol"}, {"quantity", 2}}})},
                                 {"prescription", prescription}});
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body.value("orderId", "");
}

std::string BackendTest::readyOrder()
{
    const std::string id = placeOrder();
    EXPECT_EQ(http->act("quote", pharmacy,
                        {{"orderId", id},
                         {"items", json::array({{{"name", "Panadol 500 mg"}, {"quantity", 2}, {"price", 6.5},
                                                 {"inventoryId", nullptr}}})}},
                        token).status, 200);
    EXPECT_EQ(http->admin("POST", "patient/accept", {{"pharmacyId", pharmacy}, {"orderId", id}}).status, 200);
    EXPECT_EQ(http->act("advance", pharmacy, {{"orderId", id}, {"status", "preparing"}}, token).status, 200);
    EXPECT_EQ(http->act("advance", pharmacy, {{"orderId", id}, {"status", "ready"}}, token).status, 200);
    return id;
}

std::string BackendTest::pickupCode(const std::string &orderId, const char *kind)
{
    const Reply r = http->admin("GET", "codes?orderId=" + encode(orderId));
    std::string code;
    for (const json &row : r.body.value("rows", json::array())) {
        if (row.value("kind", "") == kind && !row.value("used", true))
            code = row.value("code", "");
    }
    return code;
}

json BackendTest::order(const std::string &id)
{
    return http->read("orders/" + id, pharmacy, token).body;
}

} // namespace selvaro::test
