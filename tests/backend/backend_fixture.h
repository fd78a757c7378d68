#pragma once

#include "https_client.h"

#include <gtest/gtest.h>

namespace selvaro::test {

// One demo back end shared by the cases of a suite (heartbeats every second), signed in as the
// first demo account.
class BackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static BackendProcess *backend;
    static HttpsClient *http;
    static std::string token;        // first account, owner of two pharmacies
    static std::string otherToken;   // second account
    static std::string pharmacy;     // first pharmacy of the first account
    static std::string foreignPharmacy;  // a pharmacy of the second account only

    // A fresh pending order placed by a patient; answers its id.
    std::string placeOrder(bool prescription = false);
    // Moves a new order to "ready" (quote, patient accepts, preparing, ready); answers its id.
    std::string readyOrder();
    std::string pickupCode(const std::string &orderId, const char *kind = "pickup");
    json order(const std::string &id);
};

} // namespace selvaro::test
