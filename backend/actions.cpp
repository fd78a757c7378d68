// The action path: each action runs at most once per request id, inside one transaction together
// with its operation record, so "operation" can always tell what became of a request.
#include "service.h"

namespace selvaro::backend {
namespace {
const std::string base = "/desktopPharmacyApi/v1/";
}

void Service::registerActions()
{
    // The first matching pattern serves a request, so the two large bodies come first.
    for (auto [pattern, limit] : {std::pair{R"(actions/(product-image))", bodyLimit::image},
                                  {R"(actions/(inventory-batch))", bodyLimit::batch},
                                  {R"(actions/([a-z\-]+))", bodyLimit::action}}) {
        route("POST", base + pattern, Access::pharmacy,
              [this](const httplib::Request &req, httplib::Response &res, Caller &c) {
                  handleAction(req.matches[1], req, res, c);
              },
              limit);
    }
}

void Service::handleAction(const std::string &name, const httplib::Request &,
                           httplib::Response &res, Caller &caller)
{
    const auto fn = actions.find(name);
    if (fn == actions.end())
        throw notFound("العملية المطلوبة غير معروفة.");
    const json body = parseBody(caller);
    const auto rid = body.find("requestId");
    if (rid == body.end() || !rid->is_string() || rid->get<std::string>().empty()
        || codePoints(rid->get<std::string>()) > 128)
        throw invalid("رقم الطلب (requestId) مطلوب لكل عملية.");
    const std::string requestId = rid->get<std::string>();
    ActionLogEntry log{0, isoNow(), caller.pharmacyId, requestId, name, ""};

    auto guard = db.lock();
    {
        Stmt s(db.handle(), "SELECT http_status, reply, action FROM operations "
                            "WHERE pharmacy_id=? AND request_id=?");
        s.bind(caller.pharmacyId, requestId);
        if (s.step()) {
            // The id names another action: answering that one's outcome would tell the caller
            // this action ran. It is refused and nothing is recorded.
            if (s.text(2) != name) {
                log.outcome = "rejected";
                faults.logAction(log);
                return sendError(res, ApiError(409, "aborted",
                                               "رقم الطلب (requestId) مستعمل لعملية أخرى؛ "
                                               "لم تُنفَّذ هذه العملية. أعد المحاولة."));
            }
            // A repeat answers the first outcome and changes nothing.
            const int status = static_cast<int>(s.integer(0));
            const json reply = json::parse(s.text(1));
            Stmt u(db.handle(), "UPDATE operations SET repeats=repeats+1 WHERE pharmacy_id=? AND request_id=?");
            u.bind(caller.pharmacyId, requestId);
            u.run();
            log.outcome = "repeat";
            faults.logAction(log);
            return sendJson(res, status, reply);
        }
    }
    if (faults.takeDropBefore(name)) {
        log.outcome = "dropped-before-commit";
        faults.logAction(log);
        return dropConnection(res);
    }

    ActionContext ctx{*this, db, caller, requestId, {}};
    int status = 200;
    json reply;
    std::string opStatus = "committed";
    db.exec("BEGIN IMMEDIATE");
    try {
        try {
            reply = fn->second(ctx, body);
        } catch (const json::exception &) {
            // A field of the wrong JSON type is the caller's mistake, not a breakdown.
            throw invalid("بيانات العملية غير صالحة؛ راجع الحقول المرسلة.");
        }
        if (!reply.is_object())
            reply = json::object();
        reply["requestId"] = requestId;
        reply["ok"] = true;
    } catch (const ApiError &e) {
        if (!e.keepChanges) {
            db.exec("ROLLBACK");
            db.exec("BEGIN IMMEDIATE");
            ctx.invalidated.clear();
        }
        status = e.status;
        reply = errorBody(e);
        opStatus = "rejected";
    } catch (...) {
        db.exec("ROLLBACK");
        throw;
    }
    try {
        Stmt s(db.handle(), "INSERT INTO operations(pharmacy_id, request_id, uid, action, status, "
                            "http_status, reply, created_at) VALUES(?,?,?,?,?,?,?,?)");
        s.bind(caller.pharmacyId, requestId, caller.uid, name, opStatus, status, reply.dump(), isoNow());
        s.run();
        db.exec("COMMIT");
    } catch (...) {
        db.exec("ROLLBACK");
        throw;
    }
    guard.unlock();
    publishInvalidations(caller.pharmacyId, ctx.invalidated);
    log.outcome = opStatus == "committed" ? "applied" : "rejected";
    if (faults.takeDropReply(name)) {
        log.outcome += ",reply-dropped";
        faults.logAction(log);
        return dropConnection(res);
    }
    faults.logAction(log);
    sendJson(res, status, reply);
}

json Service::runActionAsPatient(const std::string &pharmacyId, const std::string &name,
                                 const json &body)
{
    const auto fn = patientActions.find(name);
    if (fn == patientActions.end())
        throw notFound("unknown patient action");
    ActionContext ctx{*this, db, Caller{"patient", pharmacyId}, "", {}};
    json reply;
    db.transaction([&] { reply = fn->second(ctx, body); });
    publishInvalidations(pharmacyId, ctx.invalidated);
    return reply;
}

} // namespace selvaro::backend
