// The identity service's three calls: password sign-in, token renewal with rotating refresh
// tokens, and the password-reset mail (kept in the outbox table, never sent).
#include "service.h"

namespace selvaro::backend {
namespace {

// The identity service answers errors in its own shape: a numeric code and a machine message.
void identityError(httplib::Response &res, int status, const std::string &message)
{
    // The status goes out twice, as the HTTP status and as error.code in the body, and the message
    // twice too, at the top and in the one entry of the errors list.
    Service::sendJson(res, status,
                      {{"error", {{"code", status},
                                  {"message", message},
                                  {"errors", json::array({{{"message", message},
                                                           {"domain", "global"},
                                                           {"reason", "invalid"}}})}}}});
}

// The plain token values, held just long enough to be put in the reply; the database receives
// their SHA-256 hashes.
struct Tokens {
    std::string idToken;
    std::string refreshToken;
};

// Creates a token pair for an account that the caller has already checked. It takes no lock and
// opens no transaction itself: both callers hold db.lock(), which makes db.handle() the write
// connection.
Tokens issueTokens(Service &s, const std::string &uid)
{
    Tokens t;
    t.idToken = "sid." + randomToken(32);
    t.refreshToken = "srt." + randomToken(40);
    // The row also carries the refresh token's hash, which ties the id token to the refresh token
    // issued with it.
    Stmt a(s.db.handle(), "INSERT INTO id_tokens(token_hash, uid, refresh_hash, expires_at) "
                          "VALUES(?,?,?,?)");
    a.bind(sha256Hex(t.idToken), uid, sha256Hex(t.refreshToken),
           nowSeconds() + s.options.tokenLifetimeSeconds);
    a.run();
    // The revoked column is left to its default; renewal treats a nonzero value there as spent.
    Stmt b(s.db.handle(), "INSERT INTO refresh_tokens(token_hash, uid, created_at) VALUES(?,?,?)");
    b.bind(sha256Hex(t.refreshToken), uid, nowSeconds());
    b.run();
    // Clearing old rows rides on each issue and covers all accounts. A row stays for a day (86400
    // seconds) past its expiry: one expiring at 1000000 goes at the first issue after 1086400.
    Stmt c(s.db.handle(), "DELETE FROM id_tokens WHERE expires_at<?");
    c.bind(nowSeconds() - 86400);
    c.run();
    return t;
}

// On false the error reply has already been written, so the caller just returns. A missing key
// parameter reads as empty and is refused before the comparison.
bool keyOk(Service &s, const httplib::Request &req, httplib::Response &res)
{
    const std::string key = req.get_param_value("key");
    if (key.empty() || !constantTimeEquals(key, s.apiKey)) {
        identityError(res, 400, "API key not valid. Please pass a valid API key.");
        return false;
    }
    return true;
}

// The API key and a JSON object body, as the password calls take them; a refused request has
// been answered when this gives nothing.
std::optional<json> keyedJsonBody(Service &s, const httplib::Request &req, httplib::Response &res,
                                  const Caller &c)
{
    // The key comes first, so a request with both a wrong key and a bad body hears about the key.
    if (!keyOk(s, req, res))
        return std::nullopt;
    const json &body = c.jsonBody;
    // Arrays, strings and null are refused here because the callers go on to use body.value(),
    // which throws on anything but an object.
    if (!body.is_object()) {
        identityError(res, 400, "INVALID_JSON");
        return std::nullopt;
    }
    return body;
}

constexpr int64_t signInWindowMillis = 10'000;

// A coarse filter that separates malformed input from an unknown account: "a@" passes and is then
// simply looked up.
bool plausibleEmail(const std::string &email)
{
    return !email.empty() && email.find('@') != std::string::npos;
}

} // namespace

// The routes are open because a caller here has no valid id token to show yet; each handler checks
// the API key itself. The handlers capture this, so the Service must outlive its routes.
void Service::registerIdentity()
{
    route("POST", "/identity/v1/accounts:signInWithPassword", Access::open,
          [this](const httplib::Request &req, httplib::Response &res, Caller &c) {
              // Every attempt costs a slow key derivation: attempts are bounded per client
              // address and in all before anything else is looked at.
              int retryAfter = 0;
              // The two limits use separate counter names. When the per-address limit refuses, the
              // || skips the second call, so that attempt never reaches the overall limit. The
              // refusing call fills retryAfter.
              if (!allowWithin("sign-in@" + req.remote_addr, options.signInsPerAddress,
                               signInWindowMillis, &retryAfter)
                  || !allowWithin("sign-in", options.signInsTotal, signInWindowMillis, &retryAfter)) {
                  res.set_header("Retry-After", std::to_string(retryAfter));
                  return identityError(res, 429,
                                       "TOO_MANY_ATTEMPTS_TRY_LATER : Too many sign-in attempts "
                                       "from this address. Try again later.");
              }
              const std::optional<json> parsed = keyedJsonBody(*this, req, res, c);
              if (!parsed)
                  return;
              const json &body = *parsed;
              // Only the address is trimmed; spaces in a password are part of it.
              const std::string email = trim(body.value("email", std::string()));
              const std::string password = body.value("password", std::string());
              if (!plausibleEmail(email))
                  return identityError(res, 400, "INVALID_EMAIL");
              if (password.empty())
                  return identityError(res, 400, "MISSING_PASSWORD");
              // A copy of the account row, so that the password can be checked after the lock is
              // released. An empty uid means that no row was found.
              struct Account {
                  std::string uid, salt, hash, displayName, email;
                  int iterations = 0;
                  bool disabled = false;
                  int64_t lockedUntil = 0;
              } a;
              {
                  // The block ends the lock before the slow hash. The statement is declared after
                  // the guard, so it is finalized before the lock is released.
                  auto guard = db.lock();
                  Stmt s(db.handle(), "SELECT uid, salt, hash, iterations, disabled, locked_until, "
                                      "display_name, email FROM accounts WHERE email=?");
                  s.bind(email);
                  // The values follow the member order of Account, not the column order: the five
                  // strings come from columns 0, 1, 2, 6 and 7, then the numbers from 3, 4 and 5.
                  // Reordering the string members would swap values without a compile error.
                  if (s.step())
                      a = {s.text(0), s.blob(1), s.blob(2), s.text(6), s.text(7),
                           static_cast<int>(s.integer(3)), s.integer(4) != 0, s.integer(5)};
              }
              // The hash result is discarded; it is computed for its running time, so that an
              // unknown address also costs a key derivation.
              if (a.uid.empty()) {
                  // Unknown address and wrong password answer alike at sign-in.
                  hashPassword(password, "no-such-account!", 100000);
                  return identityError(res, 400, "INVALID_LOGIN_CREDENTIALS");
              }
              if (a.disabled)
                  return identityError(res, 400, "USER_DISABLED");
              // Checked before the password, so even the right one is refused during a lock, and
              // attempts made then do not raise the counter. With locked_until at 1000, second 999
              // is refused and second 1000 goes through.
              if (a.lockedUntil > nowSeconds())
                  return identityError(res, 400,
                                       "TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has "
                                       "been temporarily disabled due to many failed login attempts.");
              // The slow hash runs without the database lock, so other requests go on meanwhile.
              const bool ok = constantTimeEquals(hashPassword(password, a.salt, a.iterations), a.hash);
              // Held until the handler returns, so the log entry, the counter changes and the new
              // tokens form one unit against other writers.
              auto guard = db.lock();
              // Requests turned away earlier, such as those for unknown, disabled or locked
              // accounts, never get here and leave no log entry.
              Stmt l(db.handle(), "INSERT INTO sign_in_log(email, ok, at) VALUES(?,?,?)");
              l.bind(email, ok ? 1 : 0, isoNow());
              l.run();
              if (!ok) {
                  // The increment is done in SQL on the current value, not from the copy read
                  // before the hash, so parallel failures are all counted.
                  Stmt u(db.handle(), "UPDATE accounts SET failed_attempts=failed_attempts+1 WHERE uid=?");
                  u.bind(a.uid);
                  u.run();
                  Stmt f(db.handle(), "SELECT failed_attempts FROM accounts WHERE uid=?");
                  f.bind(a.uid);
                  // With signInTries at 5, the fifth failure reads back 5 and sets the lock,
                  // though its own reply is still the ordinary credentials error. Zero or less
                  // turns locking off.
                  if (f.step() && options.signInTries > 0 && f.integer(0) >= options.signInTries) {
                      // The counter restarts at 0, so a full set of tries is available once the
                      // 300 seconds are over.
                      Stmt p(db.handle(), "UPDATE accounts SET failed_attempts=0, locked_until=? WHERE uid=?");
                      p.bind(nowSeconds() + 300, a.uid);
                      p.run();
                  }
                  return identityError(res, 400, "INVALID_LOGIN_CREDENTIALS");
              }
              const std::string uid = a.uid;
              const std::string displayName = a.displayName;
              const std::string storedEmail = a.email;
              // A success wipes earlier failures, so only those since the last success or lock
              // count towards the next lock.
              Stmt u(db.handle(), "UPDATE accounts SET failed_attempts=0, locked_until=0 WHERE uid=?");
              u.bind(uid);
              u.run();
              const Tokens t = issueTokens(*this, uid);
              sendJson(res, 200,
                       {{"kind", "identitytoolkit#VerifyPasswordResponse"},
                        {"localId", uid},
                        {"email", storedEmail},
                        {"displayName", displayName},
                        {"idToken", t.idToken},
                        {"registered", true},
                        {"refreshToken", t.refreshToken},
                        {"expiresIn", std::to_string(options.tokenLifetimeSeconds)}});
          });

    route("POST", "/securetoken/v1/token", Access::open,
          [this](const httplib::Request &req, httplib::Response &res, Caller &c) {
              if (!keyOk(*this, req, res))
                  return;
              // Form-encoded body (or the same fields in the query).
              httplib::Params form = req.params;
              // Body fields are added to those from the query. The parser belongs to httplib's
              // internal detail namespace, so check this call when upgrading the library.
              httplib::detail::parse_query_text(c.body, form);
              // An absent field reads as empty, so missing and empty values get the same error.
              auto field = [&form](const char *key) {
                  const auto it = form.find(key);
                  return it == form.end() ? std::string() : it->second;
              };
              const std::string grant = field("grant_type");
              const std::string refresh = field("refresh_token");
              if (grant != "refresh_token")
                  return identityError(res, 400, "INVALID_GRANT_TYPE");
              if (refresh.empty())
                  return identityError(res, 400, "MISSING_REFRESH_TOKEN");
              auto guard = db.lock();
              // Carries the outcome out of the transaction: empty for an unknown or spent token,
              // "#disabled" for a disabled account, otherwise the account to issue for. A return
              // inside the body leaves only the lambda, and the transaction still commits.
              std::string uid;
              db.transaction([&] {
                  // The inner join means that a token whose account row is gone finds nothing and
                  // counts as invalid.
                  Stmt s(db.handle(), "SELECT r.uid, r.revoked, a.disabled FROM refresh_tokens r "
                                      "JOIN accounts a ON a.uid=r.uid WHERE r.token_hash=?");
                  s.bind(sha256Hex(refresh));
                  if (!s.step() || s.integer(1) != 0)
                      return;
                  // Tested before the update below, so a disabled account's refresh token is not
                  // spent by the attempt.
                  if (s.integer(2) != 0) {
                      uid = "#disabled";
                      return;
                  }
                  uid = s.text(0);
                  // Rotation: the presented token is spent; a second use of it is refused.
                  Stmt r(db.handle(), "UPDATE refresh_tokens SET revoked=1 WHERE token_hash=?");
                  r.bind(sha256Hex(refresh));
                  r.run();
              });
              if (uid.empty())
                  return identityError(res, 400, "INVALID_REFRESH_TOKEN");
              if (uid == "#disabled")
                  return identityError(res, 400, "USER_DISABLED");
              Tokens t;
              // The inserts for the new pair commit or roll back together. The guard taken above
              // still holds, so no other writer comes between spending the old token and this
              // step.
              db.transaction([&] { t = issueTokens(*this, uid); });
              const std::string lifetime = std::to_string(options.tokenLifetimeSeconds);
              // access_token and id_token carry the same value, and the lifetime is sent as a
              // string, as at sign-in.
              sendJson(res, 200,
                       {{"access_token", t.idToken},
                        {"expires_in", lifetime},
                        {"token_type", "Bearer"},
                        {"refresh_token", t.refreshToken},
                        {"id_token", t.idToken},
                        {"user_id", uid},
                        {"project_id", "selvaro-pharmacy"}});
          });

    route("POST", "/identity/v1/accounts:sendOobCode", Access::open,
          [this](const httplib::Request &req, httplib::Response &res, Caller &c) {
              const std::optional<json> parsed = keyedJsonBody(*this, req, res, c);
              if (!parsed)
                  return;
              const json &body = *parsed;
              if (body.value("requestType", std::string()) != "PASSWORD_RESET")
                  return identityError(res, 400, "INVALID_REQ_TYPE");
              const std::string email = trim(body.value("email", std::string()));
              if (!plausibleEmail(email))
                  return identityError(res, 400, "INVALID_EMAIL");
              // One guard covers the lookup and the outbox insert, so the account cannot change
              // between them.
              auto guard = db.lock();
              Stmt s(db.handle(), "SELECT email FROM accounts WHERE email=?");
              s.bind(email);
              if (!s.step())
                  return identityError(res, 400, "EMAIL_NOT_FOUND");
              // The address as stored in the account, not as typed, goes into the outbox and the
              // reply.
              const std::string stored = s.text(0);
              Stmt o(db.handle(), "INSERT INTO outbox(email, kind, body, created_at) VALUES(?,?,?,?)");
              o.bind(stored, "PASSWORD_RESET",
                     "رابط إعادة تعيين كلمة المرور: https://localhost/reset?oob=" + randomToken(24),
                     isoNow());
              o.run();
              sendJson(res, 200, {{"kind", "identitytoolkit#GetOobConfirmationCodeResponse"},
                                  {"email", stored}});
          });
}

} // namespace selvaro::backend
