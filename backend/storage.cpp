// Photo and installer downloads: /v0/b/<bucket>/o/<encoded path>?alt=media&token=<token>.
#include "service.h"

namespace selvaro::backend {

// Registers the download route with open access, so the token stored with each object decides who
// may read it. A request passes the bucket check, the row lookup and the token check in that
// order, and only then gets a JSON description or, with alt=media, the bytes.
void Service::registerStorage()
{
    route("GET", R"(/v0/b/([^/]+)/o/(.+))", Access::open,
          [this](const httplib::Request &req, httplib::Response &res, Caller &) {
              const std::string bucket = req.matches[1];
              // httplib has already decoded %2F in the path, so the match is the object path.
              const std::string path = req.matches[2];
              if (bucket != options.bucket)
                  throw notFound("الملف غير موجود.");
              std::string token, type;
              {
                  Stmt s(db.handle(), "SELECT token, content_type FROM objects WHERE path=?");
                  s.bind(path);
                  if (!s.step())
                      throw notFound("الملف غير موجود.");
                  token = s.text(0);
                  type = s.text(1);
              }
              // An empty token is refused before the comparison, so a row stored with an empty one
              // cannot be fetched.
              const std::string given = req.get_param_value("token");
              if (given.empty() || !constantTimeEquals(given, token))
                  throw ApiError(403, "permission-denied", "رابط التنزيل غير صالح.");
              if (req.get_param_value("alt") != "media") {
                  return sendJson(res, 200, {{"name", path}, {"bucket", bucket}, {"contentType", type}});
              }
              // A row can exist while its bytes cannot be read; that answers like an unknown path.
              auto bytes = readObject(path);
              if (!bytes)
                  throw notFound("الملف غير موجود.");
              res.status = 200;
              res.set_header("Cache-Control", "private, max-age=3600");
              res.set_content(*bytes, type);
          });
}

} // namespace selvaro::backend
