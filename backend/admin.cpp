// The admin path for tests and demos: fault switches, stream commands, patient actions and a
// read-back of what the server received and did. Every call needs the random admin token of
// this run in the header "X-Admin-Token" (or "Authorization: Bearer <token>").
#include "service.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>

namespace selvaro::backend {
namespace {

std::string uidForEmail(Service &s, const std::string &email)
{
    auto guard = s.db.lock();
    Stmt st(s.db.handle(), "SELECT uid FROM accounts WHERE email=?");
    st.bind(email);
    if (!st.step())
        throw notFound("no account with that e-mail");
    return st.text(0);
}

} // namespace

void Service::registerAdmin()
{
    auto admin = [this](const char *method, const std::string &path,
                        std::function<json(const httplib::Request &, const json &)> fn) {
        // The admin token is checked (by route) before the body is read.
        route(method, "/admin/" + path, Access::admin,
              [fn](const httplib::Request &req, httplib::Response &res, Caller &c) {
                  if (!c.body.empty() && !c.jsonBody.is_object())
                      throw invalid("body must be a JSON object");
                  json reply = fn(req, c.body.empty() ? json::object() : c.jsonBody);
                  if (!reply.contains("ok"))
                      reply["ok"] = true;
                  sendJson(res, 200, reply);
              },
              bodyLimit::batch);
    };

    admin("GET", "state", [this](const httplib::Request &, const json &) {
        json state = faults.state();
        state["streams"] = hub.count();
        state["port"] = port_;
        state["readsPerMinute"] = options.readsPerMinute;
        state["actionsPerMinute"] = options.actionsPerMinute;
        state["openConnections"] = server_->openConnections();
        // Resident memory of the process, for tests that check a hostile request left none behind.
        long pages = 0, resident = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose(f);
        }
        state["residentBytes"] = static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
        // The most it ever held, which a body inflated and freed again still shows.
        int64_t peakKiB = 0;
        if (FILE *f = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "VmHWM: %ld kB", &peakKiB) == 1)
                    break;
            std::fclose(f);
        }
        state["peakResidentBytes"] = peakKiB * 1024;
        return state;
    });

    auto clearFaults = [this](const httplib::Request &, const json &) {
        faults.clear();
        return json::object();
    };
    admin("POST", "faults/clear", clearFaults);
    admin("DELETE", "faults", clearFaults);

    admin("POST", "faults/drop-next-reply", [this](const httplib::Request &, const json &b) {
        faults.armDropReply(b.value("action", ""), b.value("count", 1));
        return json::object();
    });
    admin("POST", "faults/drop-next-action", [this](const httplib::Request &, const json &b) {
        faults.armDropBefore(b.value("action", ""), b.value("count", 1));
        return json::object();
    });
    admin("POST", "faults/path", [this](const httplib::Request &, const json &b) {
        PathFault f;
        f.path = b.value("path", "");
        if (f.path.empty())
            throw invalid("path required");
        f.method = b.value("method", "");
        f.status = b.value("status", 0);
        f.body = b.contains("body") ? b["body"] : json(nullptr);
        f.code = b.value("code", f.code);
        f.message = b.value("message", f.message);
        if (b.contains("retryAfter") && b["retryAfter"].is_number_integer())
            f.retryAfter = b["retryAfter"].get<int>();
        f.delayMs = b.value("delayMs", 0);
        f.remaining = b.value("times", -1);
        f.dropConnection = b.value("dropConnection", false);
        faults.addPath(f);
        return json::object();
    });
    admin("POST", "faults/rate-limit", [this](const httplib::Request &, const json &b) {
        PathFault f;
        f.path = b.value("path", "*");
        f.method = b.value("method", "");
        f.status = 429;
        f.code = "resource-exhausted";
        f.message = b.value("message", std::string(msg::rateLimited));
        f.retryAfter = b.value("retryAfter", 30);
        f.body = b.contains("body") ? b["body"] : json(nullptr);
        f.remaining = b.value("times", 1);
        faults.addPath(f);
        return json::object();
    });
    admin("POST", "faults/stall-heartbeats", [this](const httplib::Request &, const json &b) {
        faults.setStallHeartbeats(b.value("stalled", true));
        return json::object();
    });

    admin("GET", "streams", [this](const httplib::Request &req, const json &) {
        return json{{"count", hub.count(req.get_param_value("pharmacyId"))}};
    });
    admin("POST", "stream/end", [this](const httplib::Request &, const json &b) {
        hub.endStreams(b.value("pharmacyId", ""), Listener::Ending::end);
        return json::object();
    });
    admin("POST", "stream/break", [this](const httplib::Request &, const json &b) {
        hub.endStreams(b.value("pharmacyId", ""), Listener::Ending::breakOff);
        return json::object();
    });
    admin("POST", "stream/corrupt", [this](const httplib::Request &, const json &b) {
        const std::string kind = b.value("kind", "json");
        hub.publishRaw(b.value("pharmacyId", ""),
                       kind == "utf8" ? std::string("event: invalidate\ndata: \"\xff\xfe\"\n\n")
                                      : std::string("event: invalidate\ndata: {\"resource\": \n\n"));
        return json::object();
    });
    admin("POST", "stream/locked", [this](const httplib::Request &, const json &b) {
        const std::string email = b.value("email", "");
        hub.lockAccount(email.empty() ? std::string() : uidForEmail(*this, email), b.value("pharmacyId", ""));
        return json::object();
    });
    admin("POST", "stream/rotate", [this](const httplib::Request &, const json &b) {
        const std::string pid = b.value("pharmacyId", "");
        hub.publish(pid, "rotate", json::object());
        hub.endStreams(pid, Listener::Ending::end);
        return json::object();
    });
    admin("POST", "stream/event", [this](const httplib::Request &, const json &b) {
        hub.publish(b.value("pharmacyId", ""), b.value("event", "invalidate"),
                    b.contains("data") ? b["data"] : json::object());
        return json::object();
    });

    admin("GET", "requests", [this](const httplib::Request &req, const json &) {
        const std::string since = req.get_param_value("since");
        long long from = 0;
        if (!since.empty()) {
            const auto [end, error] = std::from_chars(since.data(), since.data() + since.size(), from);
            if (error != std::errc() || end != since.data() + since.size())
                throw ApiError(400, "invalid-argument", "since must be a whole number");
        }
        return json{{"rows", faults.requests(from, req.get_param_value("path"))}};
    });
    admin("GET", "actions", [this](const httplib::Request &req, const json &) {
        const std::string requestId = req.get_param_value("requestId");
        json reply = {{"rows", faults.actions(requestId)}};
        if (!requestId.empty()) {
            auto guard = db.lock();
            Stmt s(db.handle(), "SELECT pharmacy_id, action, status, http_status, reply, repeats FROM "
                                "operations WHERE request_id=?");
            s.bind(requestId);
            json ops = json::array();
            while (s.step())
                ops.push_back({{"pharmacyId", s.text(0)}, {"action", s.text(1)}, {"status", s.text(2)},
                               {"httpStatus", s.integer(3)}, {"reply", json::parse(s.text(4))},
                               {"repeats", s.integer(5)}});
            reply["operations"] = ops;
            reply["applied"] = ops.size();
        }
        return reply;
    });
    admin("GET", "codes", [this](const httplib::Request &req, const json &) {
        auto guard = db.lock();
        Stmt s(db.handle(), "SELECT pharmacy_id, order_id, kind, subject, code, tries_left, used, "
                            "created_at FROM codes WHERE (?='' OR pharmacy_id=?) AND (?='' OR order_id=?) "
                            "ORDER BY id");
        const std::string pid = req.get_param_value("pharmacyId");
        const std::string oid = req.get_param_value("orderId");
        s.bind(pid, pid, oid, oid);
        json rows = json::array();
        while (s.step())
            rows.push_back({{"pharmacyId", s.text(0)}, {"orderId", s.text(1)}, {"kind", s.text(2)},
                            {"returnRequestId", s.text(3)}, {"code", s.text(4)},
                            {"triesLeft", s.integer(5)}, {"used", s.integer(6) != 0},
                            {"createdAt", s.text(7)}});
        return json{{"rows", rows}};
    });
    admin("GET", "outbox", [this](const httplib::Request &, const json &) {
        auto guard = db.lock();
        Stmt s(db.handle(), "SELECT email, kind, body, created_at FROM outbox ORDER BY id");
        json rows = json::array();
        while (s.step())
            rows.push_back({{"email", s.text(0)}, {"kind", s.text(1)}, {"body", s.text(2)},
                            {"createdAt", s.text(3)}});
        return json{{"rows", rows}};
    });
    admin("GET", "records", [this](const httplib::Request &req, const json &) {
        const std::string kind = req.get_param_value("kind");
        const std::string pid = req.get_param_value("pharmacyId");
        const std::string id = req.get_param_value("id");
        if (!id.empty()) {
            auto r = getRecord(db, kind, pid, id);
            return json{{"record", r ? *r : json(nullptr)}};
        }
        return json{{"rows", allRecords(db, kind, pid)}};
    });
    admin("POST", "logs/clear", [this](const httplib::Request &, const json &) {
        faults.clearLogs();
        return json::object();
    });

    admin("POST", "sessions/revoke", [this](const httplib::Request &, const json &b) {
        const std::string uid = uidForEmail(*this, b.value("email", ""));
        {
            auto guard = db.lock();
            Stmt r(db.handle(), "UPDATE refresh_tokens SET revoked=1 WHERE uid=?");
            r.bind(uid);
            r.run();
            Stmt t(db.handle(), "DELETE FROM id_tokens WHERE uid=?");
            t.bind(uid);
            t.run();
        }
        hub.lockAccount(uid);
        return json::object();
    });
    admin("POST", "tokens/expire", [this](const httplib::Request &, const json &b) {
        const std::string uid = uidForEmail(*this, b.value("email", ""));
        auto guard = db.lock();
        Stmt t(db.handle(), "UPDATE id_tokens SET expires_at=0 WHERE uid=?");
        t.bind(uid);
        t.run();
        return json::object();
    });
    admin("POST", "memberships/remove", [this](const httplib::Request &, const json &b) {
        const std::string uid = uidForEmail(*this, b.value("email", ""));
        const std::string pid = b.value("pharmacyId", "");
        {
            auto guard = db.lock();
            Stmt s(db.handle(), "DELETE FROM memberships WHERE uid=? AND pharmacy_id=?");
            s.bind(uid, pid);
            s.run();
        }
        hub.lockAccount(uid, pid);
        return json::object();
    });
    admin("POST", "memberships/add", [this](const httplib::Request &, const json &b) {
        const std::string uid = uidForEmail(*this, b.value("email", ""));
        auto guard = db.lock();
        Stmt s(db.handle(), "INSERT OR REPLACE INTO memberships(uid, pharmacy_id, role) VALUES(?,?,?)");
        s.bind(uid, b.value("pharmacyId", ""), b.value("role", "owner"));
        s.run();
        return json::object();
    });
    admin("POST", "accounts/disable", [this](const httplib::Request &, const json &b) {
        const std::string uid = uidForEmail(*this, b.value("email", ""));
        {
            auto guard = db.lock();
            Stmt s(db.handle(), "UPDATE accounts SET disabled=? WHERE uid=?");
            s.bind(b.value("disabled", true) ? 1 : 0, uid);
            s.run();
        }
        if (b.value("disabled", true))
            hub.lockAccount(uid);
        return json::object();
    });
    admin("POST", "rate-limits", [this](const httplib::Request &, const json &b) {
        options.readsPerMinute = b.value("readsPerMinute", options.readsPerMinute);
        options.actionsPerMinute = b.value("actionsPerMinute", options.actionsPerMinute);
        std::lock_guard guard(rateMutex_);
        rate_.clear();
        return json::object();
    });
    admin("POST", "release", [this](const httplib::Request &, const json &b) {
        options.releaseVersion = b.value("version", options.releaseVersion);
        options.releaseBuild = b.value("build", options.releaseBuild);
        options.releaseNotes = b.value("notes", options.releaseNotes);
        {
            auto guard = db.lock();
            db.exec("DELETE FROM meta WHERE key='release'");
        }
        ensureRelease();
        auto guard = db.lock();
        Stmt s(db.handle(), "SELECT value FROM meta WHERE key='release'");
        json release = s.step() ? json::parse(s.text(0)) : json::object();
        if (b.contains("sha256") || b.contains("downloadUrl") || b.contains("webUrl")) {
            for (const char *k : {"sha256", "downloadUrl", "webUrl"}) {
                if (b.contains(k))
                    release[k] = b[k];
            }
            Stmt w(db.handle(), "UPDATE meta SET value=? WHERE key='release'");
            w.bind(release.dump());
            w.run();
        }
        return json{{"release", release}};
    });
    admin("POST", R"(patient/([a-z\-]+))", [this](const httplib::Request &req, const json &b) {
        const std::string pid = b.value("pharmacyId", "");
        if (pid.empty())
            throw invalid("pharmacyId required");
        return runActionAsPatient(pid, req.matches[1], b);
    });
}

} // namespace selvaro::backend
