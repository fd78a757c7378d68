#include "https_client.h"

#include "util.h"

#include <chrono>
#include <random>

namespace selvaro::test {

HttpsClient::HttpsClient(const BackendProcess &backend)
{
    reset(backend);
}

// refreshToken is left alone, so a session from before a restart can still be tried afterwards.
void HttpsClient::reset(const BackendProcess &backend)
{
    port = backend.connection().value(QStringLiteral("port")).toInt();
    apiKey = backend.value("SELVARO_API_KEY").toStdString();
    caFile = backend.value("SELVARO_CA_FILE").toStdString();
    adminToken = backend.adminToken().toStdString();
}

std::unique_ptr<httplib::SSLClient> HttpsClient::client() const
{
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    c->set_ca_cert_path(caFile.c_str());
    c->enable_server_certificate_verification(true);
    c->set_connection_timeout(10);
    c->set_read_timeout(30);
    return c;
}

Reply HttpsClient::wrap(const httplib::Result &result)
{
    Reply r;
    if (!result)
        return r;
    r.status = result->status;
    r.raw = result->body;
    r.retryAfter = result->get_header_value("Retry-After");
    r.contentType = result->get_header_value("Content-Type");
    // With exceptions off, a body that is not JSON, such as an image, parses to a discarded value.
    // It is swapped for null, and the bytes stay in raw.
    r.body = json::parse(r.raw, nullptr, false);
    if (r.body.is_discarded())
        r.body = nullptr;
    return r;
}

namespace {

// No token, no Authorization header: the anonymous cases send none at all.
httplib::Headers bearer(const std::string &token)
{
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    return headers;
}

} // namespace

Reply HttpsClient::get(const std::string &pathAndQuery, const std::string &token)
{
    return wrap(client()->Get(pathAndQuery.c_str(), bearer(token)));
}

Reply HttpsClient::post(const std::string &pathAndQuery, const json &body, const std::string &token)
{
    return wrap(client()->Post(pathAndQuery.c_str(), bearer(token), body.dump(), "application/json"));
}

// The form goes out as given, so callers must pass its values through encode() first.
Reply HttpsClient::postForm(const std::string &pathAndQuery, const std::string &form)
{
    return wrap(client()->Post(pathAndQuery.c_str(), form, "application/x-www-form-urlencoded"));
}

Reply HttpsClient::admin(const std::string &method, const std::string &path, const json &body)
{
    httplib::Headers headers{{"X-Admin-Token", adminToken}};
    auto c = client();
    const std::string full = "/admin/" + path;
    if (method == "GET")
        return wrap(c->Get(full.c_str(), headers));
    return wrap(c->Post(full.c_str(), headers, body.dump(), "application/json"));
}

std::string HttpsClient::signIn(const std::string &email, const std::string &password)
{
    const Reply r = post("/identity/v1/accounts:signInWithPassword?key=" + apiKey,
                         {{"email", email}, {"password", password}, {"returnSecureToken", true}});
    if (r.status != 200)
        return {};
    // Reached only after a 200, so a failed sign-in leaves the earlier refresh token in place.
    refreshToken = r.body.value("refreshToken", "");
    return r.body.value("idToken", "");
}

// Joins the optional parts: path orders, pharmacy p1 and query cursor=x give
// orders?pharmacyId=p1&cursor=x, while an empty pharmacyId leaves orders?cursor=x. The query is
// appended unencoded.
Reply HttpsClient::read(const std::string &path, const std::string &pharmacyId, const std::string &token,
                        const std::string &query)
{
    std::string url = "/desktopPharmacyApi/v1/" + path;
    std::string q;
    if (!pharmacyId.empty())
        q = "pharmacyId=" + encode(pharmacyId);
    if (!query.empty())
        q += (q.empty() ? "" : "&") + query;
    if (!q.empty())
        url += "?" + q;
    return get(url, token);
}

Reply HttpsClient::act(const std::string &action, const std::string &pharmacyId, json body,
                       const std::string &token)
{
    // body is a copy, so the added id does not reach the caller. A caller that needs the id later,
    // say to look the operation up, puts in its own and it is kept.
    if (!body.contains("requestId"))
        body["requestId"] = newRequestId();
    return post("/desktopPharmacyApi/v1/actions/" + action + "?pharmacyId=" + encode(pharmacyId), body, token);
}

StreamReader::StreamReader(const HttpsClient &client, const std::string &pharmacyId, const std::string &token,
                           const std::string &acceptEncoding)
{
    client_ = client.client();
    // The arguments are captured by value because the thread can outlive them, and the client is
    // shared so that stop() can cut the connection this thread is blocked on.
    thread_ = std::thread([this, c = client_, pharmacyId, token, acceptEncoding] {
        httplib::Headers headers{{"Authorization", "Bearer " + token}};
        if (!acceptEncoding.empty())
            headers.emplace("Accept-Encoding", acceptEncoding);
        c->set_read_timeout(60);
        auto result = c->Get(("/desktopPharmacyApi/v1/stream?pharmacyId=" + encode(pharmacyId)).c_str(), headers,
                             [this](const httplib::Response &response) {
                                 // Runs before the body arrives, so status() answers while the
                                 // stream is still open. Returning false here or in the next
                                 // callback cancels the request.
                                 std::lock_guard guard(mutex_);
                                 status_ = response.status;
                                 return !stop_;
                             },
                             [this](const char *data, size_t length) {
                                 std::lock_guard guard(mutex_);
                                 text_.append(data, length);
                                 return !stop_.load();
                             });
        if (result) {
            std::lock_guard guard(mutex_);
            status_ = result->status;
            if (text_.empty())
                text_ = result->body;
        }
        // Set last, once text_ can no longer change; waitFor() relies on this order.
        finished_ = true;
    });
}

StreamReader::~StreamReader()
{
    // The thread uses this object, and destroying a std::thread that is still joinable ends the
    // program, so it is joined here.
    stop();
}

void StreamReader::stop()
{
    stop_ = true;
    // Cut the connection too, so a stream that sends nothing more cannot hold the reader.
    if (client_)
        client_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string StreamReader::text()
{
    std::lock_guard guard(mutex_);
    return text_;
}

int StreamReader::status()
{
    std::lock_guard guard(mutex_);
    return status_;
}

bool StreamReader::finished()
{
    return finished_;
}

bool StreamReader::waitFor(const std::string &needle, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (text().find(needle) != std::string::npos)
            return true;
        // Text may have come between the look above and the end of the stream, so look once more;
        // after finished_ nothing is added.
        if (finished_)
            return text().find(needle) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool StreamReader::waitFinished(int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && !finished_)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return finished_;
}

std::string newRequestId()
{
    static std::mt19937_64 rng(std::random_device{}());
    // The generator is shared and not thread-safe, so the lock covers both draws.
    static std::mutex m;
    std::lock_guard guard(m);
    // At most 20 characters of time, an underscore, 32 hex digits and the ending zero make 54,
    // which fits.
    char buf[80];
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    std::snprintf(buf, sizeof buf, "%lld_%016llx%016llx", static_cast<long long>(micros),
                  static_cast<unsigned long long>(rng()), static_cast<unsigned long long>(rng()));
    return buf;
}

std::string encode(const std::string &text)
{
    return backend::urlEncode(text);
}

} // namespace selvaro::test
