/*
 * Runs every registered route through one wrapper that applies injected faults, checks the caller,
 * limits the rate, reads the body and turns errors into JSON replies. route() also records each
 * route in routes_, which the request gate searches to judge a request by its head before the
 * wrapper sees it. start() has to go in order: database and secrets first, then server, routes and
 * port, because stored photo addresses hold a marker that sendJson can replace only once the port
 * is known. run() then listens until stop(), which may come at any moment, even before listening
 * has begun. The rest keeps stored objects and their tokens, notifications and codes in the
 * database.
 */
#include "service.h"
#include "catalog_index.h"

#include "tls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace selvaro::backend {
namespace fs = std::filesystem;

namespace {

// Cut off before a path is logged, matched against faults or tested for "actions/", so those
// places work with short names.
const std::string apiBase = "/desktopPharmacyApi/v1/";

// "/desktopPharmacyApi/v1/actions/x" becomes "actions/x", while a path outside the base, such as
// "/admin/x", only loses its first slash and becomes "admin/x".
std::string relativePath(const std::string &path)
{
    if (path.rfind(apiBase, 0) == 0)
        return path.substr(apiBase.size());
    if (!path.empty() && path[0] == '/')
        return path.substr(1);
    return path;
}

// A file that cannot be opened reads as an empty string, so a caller that must tell a missing file
// from an empty one has to ask first, as readObject does.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes a neighbouring .tmp file and renames it over the target, so a reader of `path` finds
// either the old content or the whole new one. The neighbour is in the same directory because a
// rename works only within one file system. Returns false when writing or renaming fails.
bool writeFileAtomically(const std::string &path, const std::string &content, bool privateFile)
{
    const std::string tmp = path + ".tmp";
    // The mask sets the mode the new file is created with: 077 leaves 0600, 022 leaves 0644. It
    // belongs to the whole process, so it is put back on both ways out.
    const mode_t old = privateFile ? umask(077) : umask(022);
    {
        // The block closes the stream before the rename. The flush is checked first, so a full
        // disk gives false here instead of a short file under the final name.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush())
            return umask(old), false;
    }
    umask(old);
    std::error_code ec;
    fs::rename(tmp, path, ec);
    return !ec;
}

} // namespace

Service::Service(Options o) : options(std::move(o)) {}

// Stopping twice is harmless, so this may follow an explicit stop(). It also joins the simulator,
// since destroying a std::thread that is still joinable ends the process.
Service::~Service()
{
    stop();
}

namespace {
// Stored records name their photos with this prefix instead of the address of one run, since
// the port may change between runs; every reply swaps in the current address.
const std::string objectMarker = "selvaro-object:";
// It stands outside the class because sendJson is static and has no Service to ask. While it is
// empty, replies keep their markers unchanged.
std::string publicPrefix;   // "https://localhost:PORT", set once the port is bound
} // namespace

// The swap is done on the finished text, so it reaches a marker at any depth without walking the
// JSON. Each search resumes behind the prefix just inserted, so inserted text is not scanned
// again.
void Service::sendJson(httplib::Response &res, int status, const json &body)
{
    res.status = status;
    std::string text = body.dump();
    if (!publicPrefix.empty()) {
        for (size_t at = text.find(objectMarker); at != std::string::npos;
             at = text.find(objectMarker, at + publicPrefix.size())) {
            text.replace(at, objectMarker.size(), publicPrefix);
        }
    }
    res.set_content(text, "application/json; charset=utf-8");
}

// Turns a public address of this storage into the form kept in records: scheme, host and port give
// way to the marker, and everything from "/v0/b/" on stays as it was. A value that already starts
// with the marker is returned unchanged, without a look at its bucket; objectPathOf checks that.
std::optional<std::string> Service::internalObjectUrl(const std::string &url) const
{
    if (url.rfind(objectMarker, 0) == 0)
        return url;
    const std::string head = "https://" + options.storageHost;
    if (url.rfind(head, 0) != 0)
        return std::nullopt;
    size_t at = head.size();
    // Any port number is skipped, so an address handed out by an earlier run on another port is
    // still recognised.
    if (at < url.size() && url[at] == ':') {
        ++at;
        while (at < url.size() && std::isdigit(static_cast<unsigned char>(url[at])))
            ++at;
    }
    const std::string rest = url.substr(at);
    const std::string objects = "/v0/b/" + options.bucket + "/o/";
    // This also turns away a longer host that merely begins with storageHost, because what follows
    // the matched part then does not start with "/v0/b/".
    if (rest.rfind(objects, 0) != 0 || rest.find("alt=media") == std::string::npos
        || rest.find("token=") == std::string::npos)
        return std::nullopt;
    return objectMarker + rest;
}

void Service::sendError(httplib::Response &res, const ApiError &error)
{
    if (error.retryAfter)
        res.set_header("Retry-After", std::to_string(*error.retryAfter));
    sendJson(res, error.status, errorBody(error));
}

namespace {
// Set by dropConnection for the request this worker thread is handling, so the request log can
// show a cut connection rather than the status the cut reply pretends to have.
thread_local bool droppedReply = false;
} // namespace

void Service::dropConnection(httplib::Response &res)
{
    droppedReply = true;
    // The head goes out with a length the body never reaches; the provider's refusal makes the
    // server close the connection, so the caller sees a broken exchange, not an answer.
    res.status = 200;
    res.set_content_provider(
        1024, "application/json",
        [](size_t, size_t, httplib::DataSink &) { return false; });
}

// Gives a handler its parameters as an object. An empty body counts as {}, so an action without
// parameters needs none. The wrapper leaves jsonBody null when the text is not UTF-8, is nested
// too deeply, does not parse or is no object, and all four end in the same refusal here.
json Service::parseBody(const Caller &caller)
{
    if (caller.body.empty())
        return json::object();
    if (!caller.jsonBody.is_object())
        throw invalid(msg::badJson);
    return caller.jsonBody;
}

// Tokens are looked up by their hash. An unknown token, an expired one and a disabled account all
// give an empty string, which callers must treat as a refusal. The join on accounts makes
// disabling an account take effect on its next request, with its tokens left in place.
std::string Service::uidForIdToken(const std::string &token)
{
    Stmt s(db.handle(), "SELECT t.uid FROM id_tokens t JOIN accounts a ON a.uid=t.uid "
                        "WHERE t.token_hash=? AND t.expires_at>? AND a.disabled=0");
    s.bind(sha256Hex(token), nowSeconds());
    return s.step() ? s.text(0) : std::string();
}

bool Service::isMember(const std::string &uid, const std::string &pharmacyId)
{
    Stmt s(db.handle(), "SELECT 1 FROM memberships WHERE uid=? AND pharmacy_id=?");
    s.bind(uid, pharmacyId);
    return s.step();
}

bool Service::allow(const std::string &key, int perMinute, int *retryAfter)
{
    return allowWithin(key, perMinute, 60000, retryAfter);
}

// Sliding window: each key keeps the times of its admitted calls, and calls older than the window
// are dropped before counting. A refused call is not recorded, so retrying too early does not
// lengthen the wait. A limit of zero or less switches the check off. `retryAfter` is written only
// on a refusal.
bool Service::allowWithin(const std::string &key, int limit, int64_t windowMillis, int *retryAfter)
{
    if (limit <= 0)
        return true;
    const int64_t now = nowMillis();
    std::lock_guard guard(rateMutex_);
    auto &window = rate_[key];
    while (!window.empty() && window.front() <= now - windowMillis)
        window.pop_front();
    if (static_cast<int>(window.size()) >= limit) {
        *retryAfter = static_cast<int>((window.front() + windowMillis - now + 999) / 1000);
        if (*retryAfter < 1)
            *retryAfter = 1;
        return false;
    }
    window.push_back(now);
    return true;
}

namespace {

// A body nested deeper than this is not parsed at all, and parseBody then refuses it.
constexpr int maxJsonDepth = 32;
constexpr size_t maxRequestIdLength = 128;

// A request id as the logs keep it: at most 128 characters, else none.
std::string loggableRequestId(const std::string &id)
{
    // Escaping comes before counting, so a byte written as %XX uses three of the allowed
    // characters. An id that is too long is left out rather than cut, since a shortened id could
    // be mistaken for another one.
    const std::string text = escapeInvalidUtf8(id);
    return codePoints(text) <= maxRequestIdLength ? text : std::string();
}

// Reads the body into `out`, refusing one over `limit` bytes (also when it arrives chunked or
// compressed) before more of it is kept. On a refusal the rest stays unread and the
// connection closes after the reply.
void readBody(const httplib::Request &req, const httplib::ContentReader &reader, size_t limit,
              std::string &out)
{
    const std::string length = req.get_header_value("Content-Length");
    // The digit count is tested first because a very long number would make stoull throw, and the
    // caller would get a 500 instead of the 413.
    if (!length.empty() && (length.size() > 12 || std::stoull(length) > limit)) {
        ConnectionServer::closeAfterReply();
        throw ApiError(413, "invalid-argument", msg::tooLarge);
    }
    // Returning false from the callback makes the reader report failure, just as a broken transfer
    // does. This flag tells the two apart, so it has to be tested before `complete`.
    bool tooLarge = false;
    const bool complete = reader([&](const char *data, size_t size) {
        if (out.size() + size > limit) {
            tooLarge = true;
            return false;
        }
        out.append(data, size);
        return true;
    });
    if (tooLarge) {
        ConnectionServer::closeAfterReply();
        throw ApiError(413, "invalid-argument", msg::tooLarge);
    }
    if (!complete) {
        ConnectionServer::closeAfterReply();
        throw invalid(msg::badJson);
    }
}

} // namespace

// Adds the route to routes_ for the gate and registers the wrapped handler with the server. It
// needs server_ to exist and has to be done before run(), because findRoute reads routes_ without
// a lock while requests are served.
void Service::route(const char *method, const std::string &pattern, Access access, Handler handler,
                    size_t maxBody)
{
    const bool withBody = std::string(method) != "GET";
    // Text before the first regex character has to match literally, so findRoute can compare it
    // cheaply before running the regex. "/a/orders/([^/]+)" gives the prefix "/a/orders/"; a
    // pattern with no such character is its own prefix.
    const size_t literal = pattern.find_first_of("()[]\\.*+?{}|^$");
    routes_.push_back({method, pattern.substr(0, literal), std::regex(pattern), access,
                       withBody ? maxBody : 0});
    // One wrapper serves many worker threads, so whatever belongs to a single request lives in
    // locals. `reader` is null for a GET, and the code below uses that to mean that there is no
    // body.
    auto wrapped = [this, method = std::string(method), access, handler = std::move(handler), maxBody,
                    withBody](const httplib::Request &req, httplib::Response &res,
                              const httplib::ContentReader *reader) {
        const std::string rel = relativePath(req.path);
        RequestLogEntry entry;
        entry.at = isoNow();
        entry.method = method;
        // Kept as they arrived, bytes that are not UTF-8 written as %XX, so reading the log back
        // always works.
        entry.path = escapeInvalidUtf8(rel);
        entry.pharmacyId = escapeInvalidUtf8(req.get_param_value("pharmacyId"));
        entry.requestId = loggableRequestId(req.get_param_value("requestId"));
        const bool adminPath = access == Access::admin;
        // Admin requests are not logged and meet no injected faults; they go on with 0 as their
        // number.
        const int64_t seq = adminPath ? 0 : faults.logRequest(entry);
        // Worker threads are reused, so a drop in an earlier request would otherwise still be set
        // and be logged for this one.
        droppedReply = false;
        Caller caller;
        // Tells the catch blocks whether body bytes may still be waiting on the connection. If it
        // stayed open, the server would take those bytes for the start of the next request.
        bool bodyRead = false;
        try {
            if (auto fault = adminPath ? std::nullopt : faults.take(method, rel)) {
                // A fault with nothing but a delay slows the request and then lets it continue as
                // usual. If both a drop and a status are set, the drop wins.
                if (fault->delayMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
                if (fault->dropConnection) {
                    dropConnection(res);
                    faults.setRequestStatus(seq, -1);
                    return;
                }
                if (fault->status > 0) {
                    if (reader)
                        ConnectionServer::closeAfterReply();   // its body stays unread
                    if (fault->retryAfter)
                        res.set_header("Retry-After", std::to_string(*fault->retryAfter));
                    // A string body goes out exactly as given, so a fault can send text that is
                    // not valid JSON. It bypasses sendJson, so markers in it are not replaced.
                    if (!fault->body.is_null()) {
                        res.status = fault->status;
                        res.set_content(fault->body.is_string() ? fault->body.get<std::string>()
                                                                : fault->body.dump(),
                                        "application/json; charset=utf-8");
                    } else {
                        ApiError e(fault->status, fault->code, fault->message, fault->retryAfter);
                        sendJson(res, fault->status, errorBody(e));
                    }
                    faults.setRequestStatus(seq, res.status);
                    return;
                }
            }
            // Who is calling is settled before a byte of the body is read.
            if (access == Access::admin) {
                std::string token = req.get_header_value("X-Admin-Token");
                const std::string auth = req.get_header_value("Authorization");
                // The bearer form is used only when X-Admin-Token is missing or empty.
                // admitSlowBody follows the same order of preference, so the two have to change
                // together.
                if (token.empty() && auth.rfind("Bearer ", 0) == 0)
                    token = auth.substr(7);
                if (token.empty() || !constantTimeEquals(token, adminToken))
                    throw ApiError(401, "unauthenticated", "admin token required");
            } else if (access != Access::open) {
                const std::string auth = req.get_header_value("Authorization");
                if (auth.rfind("Bearer ", 0) != 0)
                    throw ApiError(401, "unauthenticated", msg::unauthenticated);
                caller.uid = uidForIdToken(auth.substr(7));
                if (caller.uid.empty())
                    throw ApiError(401, "unauthenticated", msg::unauthenticated);
                // Actions and reads are counted under separate keys, "uid#a" and "uid#r", so heavy
                // reading does not use up the allowance for actions. Counting comes before the
                // membership check, so requests for a foreign pharmacy count too.
                const bool isAction = rel.rfind("actions/", 0) == 0;
                int retryAfter = 0;
                if (!allow(caller.uid + (isAction ? "#a" : "#r"),
                           isAction ? options.actionsPerMinute : options.readsPerMinute, &retryAfter))
                    throw ApiError(429, "resource-exhausted", msg::rateLimited, retryAfter);
                // The id is taken from the query string even when the request has a body. A
                // handler on such a route can rely on caller.pharmacyId being a pharmacy the
                // caller belongs to; on other routes it stays empty.
                if (access == Access::pharmacy) {
                    caller.pharmacyId = req.get_param_value("pharmacyId");
                    if (caller.pharmacyId.empty())
                        throw invalid(msg::pharmacyMissing);
                    if (!isMember(caller.uid, caller.pharmacyId))
                        throw ApiError(403, "permission-denied", msg::permission);
                }
            }
            // A read sees one committed state, on this worker's own read connection.
            std::optional<Database::ReadSnapshot> snapshot;
            // The optional is declared outside this condition so that the snapshot lasts until the
            // handler has returned.
            if (!reader)
                snapshot.emplace(db);
            if (reader) {
                bodyRead = true;   // read whole, or refused and the connection closes
                readBody(req, *reader, maxBody, caller.body);
                // A body that fails here is not refused yet: jsonBody stays null, and a handler
                // that wants JSON gets the refusal from parseBody. A route that takes other
                // content can use caller.body as it came. With `false` as last argument, parse
                // reports bad text as a value that is no object instead of throwing.
                if (!caller.body.empty() && validUtf8(caller.body) && jsonDepthWithin(caller.body, maxJsonDepth)) {
                    caller.jsonBody = json::parse(caller.body, nullptr, false);
                    if (!caller.jsonBody.is_object())
                        caller.jsonBody = nullptr;
                }
                // An id in the query string wins over one in the body. The log entry was written
                // before the body was read, so an id found here is added to it afterwards.
                if (entry.requestId.empty() && caller.jsonBody.is_object()) {
                    const auto id = caller.jsonBody.find("requestId");
                    if (id != caller.jsonBody.end() && id->is_string()) {
                        const std::string logged = loggableRequestId(id->get<std::string>());
                        if (!logged.empty())
                            faults.setRequestId(seq, logged);
                    }
                }
            }
            handler(req, res, caller);
        } catch (const ApiError &e) {
            // A refusal before the body was read leaves it unread: the connection cannot go on.
            if (reader && !bodyRead)
                ConnectionServer::closeAfterReply();
            sendError(res, e);
        } catch (const json::exception &) {
            // Reading a field as the wrong type in a handler throws this too, so the caller is
            // told that the request is malformed instead of getting a 500. The clause must stay
            // above the one for std::exception, from which json::exception derives.
            sendError(res, invalid(msg::badJson));
        } catch (const std::exception &e) {
            if (reader && !bodyRead)
                ConnectionServer::closeAfterReply();
            // The details go to stderr only; the caller gets the general message.
            if (!options.quiet)
                std::fprintf(stderr, "selvaro_backend: %s %s failed: %s\n", method.c_str(),
                             escapeInvalidUtf8(req.path).c_str(), e.what());
            sendError(res, ApiError(500, "internal", msg::internal));
        }
        // Tell the client, so it does not send its next request into a closing connection.
        if (ConnectionServer::closesAfterReply())
            res.set_header("Connection", "close");
        // In the request log, -1 stands for a connection that was cut.
        faults.setRequestStatus(seq, droppedReply ? -1 : res.status);
    };
    if (!withBody) {
        server_->Get(pattern, [wrapped](const httplib::Request &req, httplib::Response &res) {
            wrapped(req, res, nullptr);
        });
        return;
    }
    auto reading = [wrapped](const httplib::Request &req, httplib::Response &res,
                             const httplib::ContentReader &reader) { wrapped(req, res, &reader); };
    if (std::string(method) == "POST")
        server_->Post(pattern, reading);
    else if (std::string(method) == "DELETE")
        server_->Delete(pattern, reading);
    else if (std::string(method) == "PUT")
        server_->Put(pattern, reading);
}

// The first route that fits both path and method wins, in order of registration. `pathKnown`
// matters only when the result is null: true means that the path exists under another method,
// which the gate answers with 405 instead of 404.
const Service::RouteEntry *Service::findRoute(const std::string &method, const std::string &path,
                                              bool *pathKnown) const
{
    *pathKnown = false;
    for (const RouteEntry &r : routes_) {
        if (path.compare(0, r.prefix.size(), r.prefix) != 0 || !std::regex_match(path, r.pattern))
            continue;
        if (r.method == method)
            return &r;
        *pathKnown = true;
    }
    return nullptr;
}

// Builds the callbacks that judge a request before its handler runs. A verdict with status 0
// admits it; any other status comes with a finished JSON error body. The callbacks hold `this`, so
// they must not be used after the Service is gone.
RequestGate Service::requestGate()
{
    RequestGate gate;
    gate.admitHead = [this](const RequestHead &head) -> HeadVerdict {
        // A HEAD is answered as its GET.
        bool pathKnown = false;
        const RouteEntry *r = findRoute(head.method == "HEAD" ? "GET" : head.method, head.path, &pathKnown);
        const auto refused = [](const ApiError &e) { return HeadVerdict{e.status, errorBody(e).dump(), 0, 0}; };
        if (!r)
            return refused(pathKnown ? ApiError(405, "invalid-argument", "طريقة الطلب غير مدعومة لهذا المسار.")
                                     : ApiError(404, "not-found", "المسار المطلوب غير موجود."));
        // A read carries no body; one that does is refused before it is read.
        if (r->method == "GET" && head.hasBody)
            return refused(invalid("طلب القراءة لا يحمل محتوى."));
        // This goes by the declared length alone. readBody counts the bytes as they arrive, which
        // covers bodies whose size the head does not tell.
        if (head.contentLength > r->maxBody)
            return refused(ApiError(413, "invalid-argument", msg::tooLarge));
        return HeadVerdict{0, {}, 0, r->maxBody};
    };
    // A body that is slow to arrive is kept only for a caller the route would serve, and
    // counts against that caller's account.
    gate.admitSlowBody = [this](const RequestHead &head, std::string *account) -> HeadVerdict {
        bool pathKnown = false;
        const RouteEntry *r = findRoute(head.method, head.path, &pathKnown);
        const auto refused = [](const ApiError &e) { return HeadVerdict{e.status, errorBody(e).dump(), 0, 0}; };
        // An unknown path or an open route has no caller to check, so it is let through and
        // `account` is not set. Admin requests below leave it unset as well.
        if (!r || r->access == Access::open)
            return {};
        const auto header = [&head](const char *name) {
            const auto it = head.headers.find(name);
            return it == head.headers.end() ? std::string() : it->second;
        };
        const std::string auth = header("Authorization");
        const std::string bearer = auth.rfind("Bearer ", 0) == 0 ? auth.substr(7) : std::string();
        if (r->access == Access::admin) {
            const std::string token = header("X-Admin-Token").empty() ? bearer : header("X-Admin-Token");
            if (token.empty() || !constantTimeEquals(token, adminToken))
                return refused(ApiError(401, "unauthenticated", "admin token required"));
            return {};
        }
        *account = bearer.empty() ? std::string() : uidForIdToken(bearer);
        // The wrapper looks the token up again once the request reaches it, so a token that
        // expires while the body trickles in is still refused.
        if (account->empty())
            return refused(ApiError(401, "unauthenticated", msg::unauthenticated));
        return {};
    };
    // `kind` is copied into a string so that == compares the text and not the pointers. A kind not
    // listed here gets the message for a malformed request.
    gate.refusalBody = [](int status, const char *kind) {
        const std::string what = kind;
        const char *message = what == "uri"    ? "عنوان الطلب أطول من المسموح به."
                            : what == "head"   ? "ترويسات الطلب أكبر من المسموح به."
                            : what == "large"  ? msg::tooLarge
                            : what == "slow"   ? msg::slowRequests
                                               : msg::badJson;
        return errorBody(ApiError(status, status == 429 ? "resource-exhausted" : "invalid-argument", message)).dump();
    };
    return gate;
}

// An API key from the options wins and is not stored. Otherwise the key in the meta table is used,
// and a new one is created and stored only when there is none, so clients keep a working key
// across restarts. The lock covers both the look-up and the write.
void Service::loadOrCreateSecrets()
{
    auto guard = db.lock();
    auto meta = [this](const std::string &key) -> std::string {
        Stmt s(db.handle(), "SELECT value FROM meta WHERE key=?");
        s.bind(key);
        return s.step() ? s.text(0) : std::string();
    };
    auto setMeta = [this](const std::string &key, const std::string &value) {
        Stmt s(db.handle(), "INSERT INTO meta(key, value) VALUES(?,?) "
                            "ON CONFLICT(key) DO UPDATE SET value=excluded.value");
        s.bind(key, value);
        s.run();
    };
    apiKey = options.apiKey;
    if (apiKey.empty()) {
        apiKey = meta("apiKey");
        if (apiKey.empty()) {
            // Same shape as the identity service's keys: "AIza" and 35 more characters.
            apiKey = "AIza" + randomToken(27).substr(0, 35);
            setMeta("apiKey", apiKey);
        }
    }
    // A fresh admin token on every start: it is printed, never kept.
    adminToken = randomToken(24);
}

// Prepares everything up to a bound port, but listening begins only in run(). On failure it
// returns false with the reason in *error, and the object can still be destroyed, because stop()
// copes with a server that was not created.
bool Service::start(std::string *error)
{
    std::error_code ec;
    fs::create_directories(options.dataDir + "/storage", ec);
    if (ec) {
        *error = "cannot create " + options.dataDir + ": " + ec.message();
        return false;
    }
    // The directory holds the database, the connection file and the stored objects. Its mode on
    // creation depends on the umask, and it may have existed before, so it is set here explicitly.
    chmod(options.dataDir.c_str(), 0700);
    TlsFiles tls;
    if (!ensureTlsFiles(options.dataDir, &tls, error))
        return false;
    caFile_ = fs::absolute(tls.caCert).string();
    // Has to be asked before open(), after which the file exists. Seeding therefore happens only
    // on a new database, and a different seed option on a later start changes nothing.
    const bool fresh = !fs::exists(options.dataDir + "/selvaro.db");
    if (!db.open(options.dataDir + "/selvaro.db", error))
        return false;
    ensureCatalogIndex(db);
    loadOrCreateSecrets();
    registerActionTable(*this);
    registerPatientActions(*this);
    if (fresh) {
        if (options.seed == "demo")
            seedDemo(*this);
        else
            seedEmpty(*this);
    }
    ensureRelease();

    ConnectionLimits limits;
    limits.workers = static_cast<size_t>(options.threads);
    // One option drives all four timeouts, and a value below 1 is raised to 1 second.
    limits.handshakeSeconds = limits.headerSeconds = limits.readSeconds = limits.keepAliveSeconds =
        std::max(1, options.idleSeconds);
    limits.slowPerAddress = static_cast<size_t>(std::max(1, options.slowPerAddress));
    limits.slowPerAccount = static_cast<size_t>(std::max(1, options.slowPerAccount));
    // The gate is built while routes_ is still empty. That works because its callbacks search the
    // table at the time of a request, not now.
    server_ = std::make_unique<ConnectionServer>(tls.serverCert.c_str(), tls.serverKey.c_str(), limits,
                                                 requestGate());
    if (!server_->is_valid()) {
        *error = "TLS set-up failed";
        return false;
    }
    streams_ = std::make_unique<StreamWriter>(
        hub, StreamWriter::Settings{options.heartbeatSeconds, options.streamRotateSeconds, 10,
                                    [this] { return faults.stallHeartbeats(); }});
    server_->set_tcp_nodelay(true);
    // Poll for connections instead of a bare accept(), so a stop that races the listener's
    // start (a signal right after start-up) still ends it.
    server_->set_idle_interval(0, 100'000);
    server_->set_keep_alive_max_count(limits.keepAliveMax);
    server_->set_keep_alive_timeout(limits.keepAliveSeconds);
    server_->set_read_timeout(limits.readSeconds);
    server_->set_write_timeout(limits.writeSeconds);
    // This cap holds for the whole server; the limit of a single route is applied by the gate and
    // by readBody.
    server_->set_payload_max_length(bodyLimit::image);

    registerIdentity();
    registerResources();
    registerFinanceLists();
    registerActions();
    registerStream();
    registerStorage();
    registerAdmin();
    // The server calls this for error statuses set by handlers as well. The test for an empty body
    // keeps the replies of sendError from being overwritten.
    server_->set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty())
            sendJson(res, res.status,
                     errorBody(ApiError(res.status, res.status == 404 ? "not-found" : "invalid-argument",
                                        res.status == 404 ? "المسار المطلوب غير موجود."
                                                          : "تعذر قراءة الطلب المرسل.")));
    });

    // With port 0 the system picks a free port, and port_ keeps the one it chose. Both branches
    // bind to the loopback address only.
    if (options.port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            *error = "cannot bind a port on 127.0.0.1";
            return false;
        }
    } else {
        if (!server_->bind_to_port("127.0.0.1", options.port)) {
            *error = "cannot bind 127.0.0.1:" + std::to_string(options.port);
            return false;
        }
        port_ = options.port;
    }
    // Set before the first request can be answered, since listening starts in run(). The
    // connection file follows because it contains the port.
    publicPrefix = "https://" + options.storageHost + ":" + std::to_string(port_);
    writeConnectionFile();
    // Started last, so the simulator finds a fully prepared Service. It shares the stop flag and
    // the wake-up signal with stop().
    if (options.simulate)
        simulator_ = std::thread([this] { runSimulator(*this, stopping_, simMutex_, simWake_); });
    return true;
}

// Blocks until the server is stopped. The two flags let stop() tell whether run() was never
// called, is on its way to listening or has finished.
void Service::run()
{
    runStarted_ = true;
    // A stop that came first (a signal right after start-up) must not be followed by listening.
    if (!stopping_)
        server_->listen_after_bind();
    runEnded_ = true;
}

void Service::stop()
{
    // The exchange lets only the first caller do the work. A second call returns at once, possibly
    // before the first has finished.
    if (stopping_.exchange(true))
        return;
    simWake_.notify_all();
    // The thread works on *this, so it has to be gone before the parts it could use are shut down.
    if (simulator_.joinable())
        simulator_.join();
    hub.shutdown();
    if (streams_)
        streams_->stop();
    if (!server_)
        return;
    // The server only stops once it listens: if run() is past its check of stopping_, wait for
    // the listener to come up, then stop it.
    while (runStarted_ && !runEnded_ && !server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_->stop();
    server_->shutdownConnections();
}

// The result is the stored form with the marker, not an address a client could open; sendJson
// makes it one. objectPathOf gets the path back out of it.
std::string Service::storageUrl(const std::string &objectPath, const std::string &token) const
{
    return objectMarker + "/v0/b/" + options.bucket + "/o/" + urlEncode(objectPath)
        + "?alt=media&token=" + token;
}

// The result contains the admin token, the API key and passwords, so it must not end up in a log.
// Only accounts with a demo password are listed, and the lock is held across both nested queries.
json Service::connectionInfo()
{
    const std::string base = "https://127.0.0.1:" + std::to_string(port_);
    json accounts = json::array();
    {
        auto guard = db.lock();
        Stmt s(db.handle(), "SELECT uid, email, demo_password FROM accounts WHERE demo_password "
                            "IS NOT NULL ORDER BY rowid");
        while (s.step()) {
            json ids = json::array();
            Stmt m(db.handle(), "SELECT pharmacy_id FROM memberships WHERE uid=? ORDER BY rowid");
            m.bind(s.text(0));
            while (m.step())
                ids.push_back(m.text(0));
            accounts.push_back({{"email", s.text(1)}, {"password", s.text(2)}, {"pharmacyIds", ids}});
        }
    }
    return {
        {"SELVARO_IDENTITY_URL", base + "/identity"},
        {"SELVARO_TOKEN_URL", base + "/securetoken"},
        {"SELVARO_BACKEND_URL", base + "/desktopPharmacyApi"},
        {"SELVARO_STORAGE_HOST", options.storageHost},
        {"SELVARO_STORAGE_BUCKET", options.bucket},
        {"SELVARO_TRUSTED_UPDATE_HOSTS", options.storageHost},
        {"SELVARO_CA_FILE", caFile_},
        {"SELVARO_API_KEY", apiKey},
        {"accounts", accounts},
        {"adminToken", adminToken},
        {"adminUrl", base + "/admin"},
        {"port", port_},
        {"dataDir", fs::absolute(options.dataDir).string()},
    };
}

void Service::writeConnectionFile()
{
    const std::string text = connectionInfo().dump(2) + "\n";
    // The file holds the admin token and demo passwords: owner-only.
    writeFileAtomically(options.dataDir + "/connection.json", text, true);
    // Standard output is often a log file (scripts/demo): the secrets go there only when it is a
    // terminal.
    if (options.printConnection && isatty(STDOUT_FILENO)) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

// Accepts the public and the stored form alike. With bucket "b", the marker followed by
// "/v0/b/b/o/photos%2Fa.jpg?alt=media" gives "photos/a.jpg". It checks neither the token nor
// whether the object exists; productPhotoUrl does both.
std::optional<std::string> Service::objectPathOf(const std::string &url) const
{
    const auto stored = internalObjectUrl(url);
    if (!stored)
        return std::nullopt;
    const std::string objects = objectMarker + "/v0/b/" + options.bucket + "/o/";
    // The marker alone, or one naming another bucket, is not an object of this storage.
    if (stored->rfind(objects, 0) != 0)
        return std::nullopt;
    const size_t query = stored->find('?', objects.size());
    const std::string encoded = stored->substr(objects.size(), query == std::string::npos ? std::string::npos
                                                                                           : query - objects.size());
    // `false` keeps a plus sign as it is; only %XX sequences are decoded.
    std::string path = httplib::detail::decode_url(encoded, false);
    return path;
}

// Decides whether a photo address may be used for a product of this pharmacy. The object must lie
// under the pharmacy's own prefix or the shared one, must exist, and its token must match. Each
// failure gives the same empty result. The address returned is rebuilt from path and stored token,
// so extra query parameters are dropped.
std::optional<std::string> Service::productPhotoUrl(const std::string &url, const std::string &pharmacyId)
{
    const auto path = objectPathOf(url);
    if (!path)
        return std::nullopt;
    // The closing slash matters: without it, pharmacy "p1" could also use the photos of "p10".
    const std::string own = pharmacyPhotoPrefix + pharmacyId + "/";
    if (pharmacyId.empty() || (path->rfind(own, 0) != 0 && path->rfind(sharedPhotoPrefix, 0) != 0))
        return std::nullopt;
    std::string token;
    const size_t query = url.find('?');
    if (query != std::string::npos) {
        httplib::Params params;
        httplib::detail::parse_query_text(url.substr(query + 1), params);
        const auto it = params.find("token");
        if (it != params.end())
            token = it->second;
    }
    std::string stored;
    {
        auto guard = db.lock();
        Stmt s(db.handle(), "SELECT token FROM objects WHERE path=?");
        s.bind(*path);
        if (!s.step())
            return std::nullopt;
        stored = s.text(0);
    }
    if (token.empty() || !constantTimeEquals(token, stored))
        return std::nullopt;
    return storageUrl(*path, stored);
}

std::string Service::saveObject(const std::string &objectPath, const std::string &bytes,
                                const std::string &contentType)
{
    // Files are named by a digest of their object path, so no part of the path ever reaches
    // the file system.
    const std::string file = sha256Hex(objectPath);
    writeFileAtomically(options.dataDir + "/storage/" + file, bytes, false);
    const std::string token = randomToken(18);
    auto guard = db.lock();
    // Saving to an existing path replaces its token, so addresses given out earlier for it stop
    // matching and the returned one has to be used. created_at is not in the update list and keeps
    // the time of the first save.
    Stmt s(db.handle(), "INSERT INTO objects(path, token, content_type, file, size, created_at) "
                        "VALUES(?,?,?,?,?,?) ON CONFLICT(path) DO UPDATE SET token=excluded.token, "
                        "content_type=excluded.content_type, file=excluded.file, size=excluded.size");
    s.bind(objectPath, token, contentType, file, static_cast<int64_t>(bytes.size()), isoNow());
    s.run();
    return storageUrl(objectPath, token);
}

// The token is not checked here. An empty result means that the row or its file is missing; an
// empty string means an object without content.
std::optional<std::string> Service::readObject(const std::string &objectPath)
{
    std::string file;
    {
        Stmt s(db.handle(), "SELECT file FROM objects WHERE path=?");
        s.bind(objectPath);
        if (!s.step())
            return std::nullopt;
        file = s.text(0);
    }
    const std::string full = options.dataDir + "/storage/" + file;
    if (!fs::exists(full))
        return std::nullopt;
    return readFile(full);
}

// Works on a copy and fills in id, createdAt and read only where the caller left them out. A
// patientName from the caller is kept too, but orderStatus is overwritten from the order's record.
// If the order is not found, both stay as given.
void Service::addNotification(const std::string &pharmacyId, const json &row)
{
    json n = row;
    if (!n.contains("id"))
        n["id"] = newId("n");
    if (!n.contains("createdAt"))
        n["createdAt"] = isoNow();
    if (!n.contains("read"))
        n["read"] = false;
    // The panel shows the patient and the order's status at the time of the notification.
    const std::string orderId = n.value("orderId", "");
    if (!orderId.empty()) {
        if (auto order = getRecord(db, "order", pharmacyId, orderId)) {
            if (!n.contains("patientName"))
                n["patientName"] = order->value("patientName", "");
            n["orderStatus"] = order->value("status", "");
        }
    }
    putRecord(db, "notification", pharmacyId, n["id"].get<std::string>(), n);
}

// Sends one event per name, so {"orders", "stock"} gives two. An event names the resource but
// carries none of its data.
void Service::publishInvalidations(const std::string &pharmacyId, const std::set<std::string> &names)
{
    for (const auto &name : names)
        hub.publish(pharmacyId, "invalidate", {{"resource", name}});
}

// Marks earlier unused codes for the same order, kind and subject as used before adding the new
// one, so an old code cannot stay valid beside it. The lock is held across both statements, so two
// calls at once cannot each leave a live code. A new code starts with 5 tries.
std::string Service::issueCode(const std::string &pharmacyId, const std::string &orderId,
                               const std::string &kind, const std::string &subject, int digits)
{
    auto guard = db.lock();
    {
        Stmt s(db.handle(), "UPDATE codes SET used=1 WHERE pharmacy_id=? AND order_id=? AND kind=? "
                            "AND subject=? AND used=0");
        s.bind(pharmacyId, orderId, kind, subject);
        s.run();
    }
    const std::string code = randomDigits(digits);
    Stmt s(db.handle(), "INSERT INTO codes(pharmacy_id, order_id, kind, subject, code, tries_left, "
                        "created_at) VALUES(?,?,?,?,?,5,?)");
    s.bind(pharmacyId, orderId, kind, subject, code, isoNow());
    s.run();
    return code;
}

} // namespace selvaro::backend
