#pragma once

// A small HTTPS client for the back end's own tests: trusts the data folder's CA, signs in
// through the identity paths and speaks the pharmacy paths with the bearer token.
#include "support/backend_process.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace selvaro::test {

using json = nlohmann::json;

struct Reply {
    int status = 0;              // 0: no HTTP answer (transport failure)
    json body;                   // decoded body, or null
    std::string raw;
    std::string retryAfter;
    std::string contentType;
};

class HttpsClient {
public:
    explicit HttpsClient(const BackendProcess &backend);
    void reset(const BackendProcess &backend);   // after a restart (the port may change)

    Reply get(const std::string &pathAndQuery, const std::string &token = {});
    Reply post(const std::string &pathAndQuery, const json &body, const std::string &token = {});
    Reply postForm(const std::string &pathAndQuery, const std::string &form);
    Reply admin(const std::string &method, const std::string &path, const json &body = json::object());

    // Identity: signs in and answers the ID token ("" on failure); keeps the refresh token.
    std::string signIn(const std::string &email, const std::string &password);
    std::string refreshToken;
    std::string apiKey;
    std::string caFile;
    std::string adminToken;
    int port = 0;

    // Pharmacy service paths, relative to /desktopPharmacyApi/v1/.
    Reply read(const std::string &path, const std::string &pharmacyId, const std::string &token,
               const std::string &query = {});
    Reply act(const std::string &action, const std::string &pharmacyId, json body,
              const std::string &token);

    std::unique_ptr<httplib::SSLClient> client() const;

private:
    static Reply wrap(const httplib::Result &result);
};

// Reads an event stream on its own thread and keeps what arrived.
class StreamReader {
public:
    StreamReader(const HttpsClient &client, const std::string &pharmacyId, const std::string &token,
                 const std::string &acceptEncoding = {});
    ~StreamReader();
    std::string text();
    int status();
    bool finished();
    void stop();
    // Waits until text() contains needle (up to the deadline in seconds).
    bool waitFor(const std::string &needle, int seconds = 20);
    bool waitFinished(int seconds = 20);

private:
    std::mutex mutex_;
    std::string text_;
    int status_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::shared_ptr<httplib::SSLClient> client_;
    std::thread thread_;
};

std::string newRequestId();
std::string encode(const std::string &text);

} // namespace selvaro::test
