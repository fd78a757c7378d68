#pragma once

#include "db.h"
#include "events.h"
#include "faults.h"
#include "store.h"
#include "stream.h"
#include "util.h"

#include <httplib.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

namespace selvaro::backend {

struct Options {
    std::string dataDir;
    int port = 0;
    std::string seed = "demo";          // demo | empty (only applied to a new data folder)
    bool simulate = false;
    double simulateSeconds = 20;         // pace of the patient simulator
    int heartbeatSeconds = 15;
    int tokenLifetimeSeconds = 3600;
    int streamRotateSeconds = 0;         // 0: streams are never rotated
    std::string apiKey;                  // empty: generated on first start and kept
    int readsPerMinute = 1200;           // per account; 0 disables
    int actionsPerMinute = 240;          // per account; 0 disables
    int signInTries = 10;                // failed sign-ins before a 5-minute pause
    int signInsPerAddress = 60;          // sign-in attempts per client address and 10 s; 0 disables
    int signInsTotal = 150;              // sign-in attempts in all per 10 s; 0 disables
    int pageSize = 25;
    int threads = 160;                   // workers that answer requests; streams and idle connections hold none
    int streamsPerAccount = 20;          // open event streams per account; beyond: 429
    int streamsTotal = 200;              // open event streams in all
    int idleSeconds = 5;                 // time-outs: TLS handshake, request head, pauses in a body, keep-alive
    int slowPerAddress = 256;            // requests of one address still arriving at once
    int slowPerAccount = 16;             // request bodies of one account still arriving at once
    std::string storageHost = "localhost";
    std::string bucket = "selvaro-pharmacy.appspot.com";
    std::string releaseVersion = SELVARO_VERSION_NUMBER; // the project's version
    int releaseBuild = SELVARO_BUILD_NUMBER;
    std::string releaseNotes;
    std::string installerFile;           // served as the release's installer; generated if empty
    bool quiet = false;
    bool printConnection = true;         // the connection JSON on standard output at start, if a terminal
};

// Who is calling: the account behind the bearer token and the pharmacy named in the query, and
// the request's body, read only once the caller passed the checks of its route.
struct Caller {
    std::string uid;
    std::string pharmacyId;
    std::string body = {};
    json jsonBody = nullptr;     // the body as a JSON object, or null when it is not one
};

class Service;

// What an action may touch while it runs inside its transaction.
struct ActionContext {
    Service &service;
    Database &db;
    Caller caller;
    std::string requestId;
    std::set<std::string> invalidated;
    void invalidate(const std::string &resource) { invalidated.insert(resource); }
};

using ActionFn = std::function<json(ActionContext &, const json &body)>;
using Handler = std::function<void(const httplib::Request &, httplib::Response &, Caller &)>;

enum class Access { open, account, pharmacy, admin };

// Largest bodies read, by route.
namespace bodyLimit {
inline constexpr size_t small = 16 * 1024;             // identity calls, reads
inline constexpr size_t action = 256 * 1024;           // one action
inline constexpr size_t batch = 1024 * 1024;           // "inventory-batch" (50 items), admin calls
inline constexpr size_t image = 2'900'000;             // "product-image": 2 MiB in Base64 and its JSON
} // namespace bodyLimit

class Service {
public:
    explicit Service(Options options);
    ~Service();

    bool start(std::string *error);     // opens the data folder, seeds, binds
    void run();                         // serves until stop()
    void stop();
    int port() const { return port_; }
    json connectionInfo();

    Options options;
    Database db;
    EventHub hub;
    Faults faults;
    std::string apiKey;
    std::string adminToken;

    // Shared helpers used by the route files.
    static void sendJson(httplib::Response &res, int status, const json &body);
    static void sendError(httplib::Response &res, const ApiError &error);
    static void dropConnection(httplib::Response &res);
    static json parseBody(const Caller &caller);    // the JSON object body ({} when empty)
    std::string uidForIdToken(const std::string &token);
    bool isMember(const std::string &uid, const std::string &pharmacyId);
    std::string storageUrl(const std::string &objectPath, const std::string &token) const;
    // The stored form of a download address of this server's storage, or none for any other.
    std::optional<std::string> internalObjectUrl(const std::string &url) const;
    // The object path named by a download address of this storage, or none.
    std::optional<std::string> objectPathOf(const std::string &url) const;
    // The stored form of a product photo address a pharmacy may put on its records: a stored
    // object it uploaded (under its own product-photo prefix) or an approved shared photo, named
    // with the object's token. Anything else (a prescription, another pharmacy's upload, a path
    // outside storage, a wrong token) gives none.
    std::optional<std::string> productPhotoUrl(const std::string &url, const std::string &pharmacyId);
    static constexpr const char *pharmacyPhotoPrefix = "product_images_v2/pharmacies/";
    static constexpr const char *sharedPhotoPrefix = "product_images_v2/catalog/";
    std::string saveObject(const std::string &objectPath, const std::string &bytes,
                           const std::string &contentType);   // answers the download address
    std::optional<std::string> readObject(const std::string &objectPath);
    void addNotification(const std::string &pharmacyId, const json &row);
    void publishInvalidations(const std::string &pharmacyId, const std::set<std::string> &names);
    json orderView(const std::string &pharmacyId, const json &order, bool single);
    json runActionAsPatient(const std::string &pharmacyId, const std::string &name, const json &body);
    std::string issueCode(const std::string &pharmacyId, const std::string &orderId,
                          const std::string &kind, const std::string &subject, int digits);
    void ensureRelease();

    std::map<std::string, ActionFn> actions;      // pharmacist actions by name
    std::map<std::string, ActionFn> patientActions;  // what the simulator and tests do as patients

private:
    void route(const char *method, const std::string &pattern, Access access, Handler handler,
               size_t maxBody = bodyLimit::small);
    void registerIdentity();
    void registerResources();
    void registerFinanceLists();
    void registerActions();
    void registerStream();
    void registerStorage();
    void registerAdmin();
    void handleAction(const std::string &name, const httplib::Request &req, httplib::Response &res,
                      Caller &caller);
    bool allow(const std::string &key, int perMinute, int *retryAfter);
    // At most `limit` calls per `windowMillis` for the key (0 = no limit); on a refusal,
    // `retryAfter` is the wait in whole seconds until the oldest one leaves the window.
    bool allowWithin(const std::string &key, int limit, int64_t windowMillis, int *retryAfter);
    void writeConnectionFile();
    void loadOrCreateSecrets();

    friend void seedDemo(Service &);
    friend void seedEmpty(Service &);

    // The routes as the connection layer checks a request's head against them, in the order
    // they were added (the first match serves, as in the router).
    struct RouteEntry {
        std::string method;
        std::string prefix;     // the pattern's literal start, a quick first test
        std::regex pattern;
        Access access;
        size_t maxBody;
    };
    // The route serving method and path, or null; `pathKnown` tells whether another method
    // serves the path.
    const RouteEntry *findRoute(const std::string &method, const std::string &path, bool *pathKnown) const;
    RequestGate requestGate();

    std::vector<RouteEntry> routes_;
    std::unique_ptr<ConnectionServer> server_;
    std::unique_ptr<StreamWriter> streams_;
    int port_ = 0;
    std::string caFile_;
    std::mutex rateMutex_;
    std::unordered_map<std::string, std::deque<int64_t>> rate_;
    std::thread simulator_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> runStarted_{false};
    std::atomic<bool> runEnded_{false};
    std::mutex simMutex_;
    std::condition_variable simWake_;
    friend void runSimulator(Service &, std::atomic<bool> &, std::mutex &, std::condition_variable &);
};

void registerActionTable(Service &service);
void registerPatientActions(Service &service);
void seedDemo(Service &service);
void seedEmpty(Service &service);
void runSimulator(Service &service, std::atomic<bool> &stopping, std::mutex &m,
                  std::condition_variable &cv);
std::string makePng(int width, int height, uint32_t seed, const std::string &label = {});

// Text messages, written for the pharmacist.
namespace msg {
inline const char *unauthenticated = "انتهت صلاحية جلسة الدخول؛ سجّل الدخول مجدداً.";
inline const char *permission = "لا تملك صلاحية الوصول إلى هذه الصيدلية.";
inline const char *pharmacyMissing = "اختر الصيدلية أولاً.";
inline const char *rateLimited = "طلبات كثيرة في وقت قصير؛ انتظر قليلاً ثم أعد المحاولة.";
inline const char *internal = "حدث خطأ داخلي في الخادم؛ حاول مجدداً بعد قليل.";
inline const char *badJson = "تعذر قراءة الطلب المرسل.";
inline const char *orderMissing = "الطلب غير موجود في هذه الصيدلية.";
inline const char *tooManyStreams = "فُتح عدد كبير من قنوات البث المباشر لهذا الحساب؛ أغلق النوافذ الزائدة ثم أعد المحاولة.";
inline const char *tooLarge = "الطلب المرسل أكبر من المسموح به.";
inline const char *slowRequests = "طلبات كثيرة من هذا الجهاز لم يكتمل وصولها بعد؛ انتظر قليلاً ثم أعد المحاولة.";
} // namespace msg

} // namespace selvaro::backend
