// Reads of the pharmacy service: bootstrap, the six workspace resources, single orders, chats,
// searches, reports, "operation", "health" and "app-release".
#include "catalog_index.h"
#include "reports.h"
#include "service.h"

#include <algorithm>

namespace selvaro::backend {
namespace {

const std::string base = "/desktopPharmacyApi/v1/";

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool containsText(const json &doc, const std::vector<const char *> &keys, const std::string &needle)
{
    if (needle.empty())
        return true;
    const std::string n = lower(needle);
    for (const char *k : keys) {
        const auto it = doc.find(k);
        if (it != doc.end() && it->is_string() && lower(it->get<std::string>()).find(n) != std::string::npos)
            return true;
    }
    return false;
}

// The words of a text as a search compares them: lower case, harakat and tatweel removed, cut
// at every mark and space and where digits meet letters, so "20mg" and "20 mg" are both the
// words "20" and "mg".
std::vector<std::string> searchWords(const std::string &text)
{
    std::vector<std::string> words;
    std::string word;
    int kind = 0; // 1 digits, 2 letters
    for (unsigned char c : lower(catalogSearchText(text))) {
        const int k = std::isdigit(c) ? 1 : (std::isalpha(c) || c >= 0x80) ? 2 : 0;
        if (k != kind && !word.empty()) {
            words.push_back(word);
            word.clear();
        }
        kind = k;
        if (k != 0)
            word.push_back(static_cast<char>(c));
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// Every word of the search begins a word of one of the keys, as the catalogue searches.
bool matchesWords(const json &doc, const std::vector<const char *> &keys, const std::string &q)
{
    const std::vector<std::string> wanted = searchWords(q);
    if (wanted.empty())
        return true;
    std::vector<std::string> have;
    for (const char *k : keys) {
        const auto it = doc.find(k);
        if (it != doc.end() && it->is_string()) {
            for (std::string &w : searchWords(it->get<std::string>()))
                have.push_back(std::move(w));
        }
    }
    return std::all_of(wanted.begin(), wanted.end(), [&](const std::string &w) {
        return std::any_of(have.begin(), have.end(),
                           [&](const std::string &h) { return h.compare(0, w.size(), w) == 0; });
    });
}

int daysParam(const httplib::Request &req, int fallback)
{
    const std::string text = req.get_param_value("days");
    if (text.empty())
        return fallback;
    try {
        size_t used = 0;
        const int days = std::stoi(text, &used);
        if (used == text.size() && days >= 1 && days <= 366)
            return days;
    } catch (const std::logic_error &) {
    }
    throw invalid("عدد الأيام غير صالح (من 1 إلى 366).");
}

const std::vector<const char *> inventoryKeys = {"medicineName", "name", "barcode", "genericName",
                                                 "manufacturer", "category"};
// The quote's stock chooser also finds an item by the strength and form written on the line.
const std::vector<const char *> stockChoiceKeys = {
    "medicineName", "name", "barcode", "genericName", "manufacturer", "strength", "dosageForm"};

} // namespace

json Service::orderView(const std::string &pharmacyId, const json &order, bool single)
{
    json view = order;
    view.erase("medicalSnapshot");
    if (!view.contains("settlement"))
        view["settlement"] = {{"returnedQuantities", json::object()}};
    if (!view.contains("returnedMillis"))
        view["returnedMillis"] = 0;
    if (single) {
        view["activeReturnRequest"] = nullptr;
        const std::string rid = order.value("activeReturnRequestId", "");
        if (!rid.empty()) {
            if (auto rr = getRecord(db, "return_request", pharmacyId, rid))
                view["activeReturnRequest"] = *rr;
        }
    }
    return view;
}

void Service::ensureRelease()
{
    auto guard = db.lock();
    Stmt s(db.handle(), "SELECT value FROM meta WHERE key='release'");
    json release = s.step() ? json::parse(s.text(0)) : json::object();
    const std::string version = options.releaseVersion;
    const bool changed = release.value("version", "") != version
        || release.value("build", 0) != options.releaseBuild
        || (!options.installerFile.empty() && release.value("source", "") != options.installerFile);
    if (!changed && readObject(release.value("objectPath", "")))
        return;
    std::string bytes;
    if (!options.installerFile.empty()) {
        FILE *f = std::fopen(options.installerFile.c_str(), "rb");
        if (f) {
            char buf[65536];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                bytes.append(buf, n);
            std::fclose(f);
        }
    }
    if (bytes.empty()) {
        // A stand-in installer: recognisable bytes of a plausible size.
        bytes = "SELVARO-LOCAL-INSTALLER " + version + "+" + std::to_string(options.releaseBuild) + "\n";
        while (bytes.size() < 256 * 1024)
            bytes += randomBytes(4096);
    }
    std::string clean;
    for (char c : version) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')
            clean.push_back(c);
    }
    const std::string objectPath = "releases/Selvaro-Pharmacy-Setup-" + clean + ".msi";
    const std::string url = saveObject(objectPath, bytes, "application/x-msi");
    release = {{"version", version},
               {"build", options.releaseBuild},
               {"downloadUrl", url},
               {"webUrl", url},
               {"sha256", sha256Hex(bytes)},
               {"size", static_cast<int64_t>(bytes.size())},
               {"notes", options.releaseNotes.empty() ? json(nullptr) : json(options.releaseNotes)},
               {"objectPath", objectPath},
               {"source", options.installerFile}};
    Stmt w(db.handle(), "INSERT INTO meta(key, value) VALUES('release', ?) "
                        "ON CONFLICT(key) DO UPDATE SET value=excluded.value");
    w.bind(release.dump());
    w.run();
}

void Service::registerResources()
{
    const size_t pageSize = static_cast<size_t>(options.pageSize);

    route("GET", base + "health", Access::pharmacy,
          [](const httplib::Request &, httplib::Response &res, Caller &c) {
              sendJson(res, 200, {{"ok", true}, {"pharmacyId", c.pharmacyId}, {"time", isoNow()}});
          });

    route("GET", base + "bootstrap", Access::account,
          [this](const httplib::Request &, httplib::Response &res, Caller &c) {
              json pharmacies = json::array();
              Stmt s(db.handle(), "SELECT p.id, p.name, m.role FROM memberships m JOIN pharmacies p "
                                  "ON p.id=m.pharmacy_id WHERE m.uid=? ORDER BY m.rowid");
              s.bind(c.uid);
              while (s.step())
                  pharmacies.push_back({{"id", s.text(0)}, {"name", s.text(1)}, {"role", s.text(2)}});
              Stmt a(db.handle(), "SELECT display_name, email FROM accounts WHERE uid=?");
              a.bind(c.uid);
              json name = nullptr, email = nullptr;
              if (a.step()) {
                  name = a.isNull(0) ? json(nullptr) : json(a.text(0));
                  email = a.text(1);
              }
              sendJson(res, 200, {{"pharmacies", pharmacies}, {"uid", c.uid}, {"name", name},
                                  {"email", email}});
          });

    route("GET", base + "orders", Access::pharmacy,
          [this, pageSize](const httplib::Request &req, httplib::Response &res, Caller &c) {
              const std::string status = req.get_param_value("status");
              const std::string q = trim(req.get_param_value("q"));
              // The status is left to the database; only a text search reads every document.
              std::optional<StatusFilter> statusFilter;
              if (status == "active")
                  statusFilter = StatusFilter{{"completed", "cancelled", "not_found"}, false};
              else if (!status.empty())
                  statusFilter = StatusFilter{{status}, true};
              std::function<bool(const json &)> keep;
              if (!q.empty())
                  keep = [&](const json &o) { return containsText(o, {"patientName", "id"}, q); };
              // A reader of the whole active set may ask for larger pages.
              size_t limit = pageSize;
              if (const std::string l = req.get_param_value("limit"); !l.empty()) {
                  char *end = nullptr;
                  const long asked = std::strtol(l.c_str(), &end, 10);
                  if (end == l.c_str() || *end != '\0' || asked < 1)
                      throw invalid("حجم الصفحة غير صالح (عدد صحيح موجب).");
                  limit = static_cast<size_t>(std::min(asked, 200L));
              }
              Page page = pageRecords(db, "order", c.pharmacyId, "", req.get_param_value("cursor"),
                                      limit, keep, statusFilter);
              for (json &row : page.rows)
                  row = orderView(c.pharmacyId, row, false);
              sendJson(res, 200, pageReply(page));
          });

    route("GET", base + R"(orders/([^/]+))", Access::pharmacy,
          [this](const httplib::Request &req, httplib::Response &res, Caller &c) {
              auto order = getRecord(db, "order", c.pharmacyId, req.matches[1]);
              if (!order)
                  throw notFound(msg::orderMissing);
              sendJson(res, 200, orderView(c.pharmacyId, *order, true));
          });

    route("GET", base + R"(orders/([^/]+)/prescription)", Access::pharmacy,
          [this](const httplib::Request &req, httplib::Response &res, Caller &c) {
              auto order = getRecord(db, "order", c.pharmacyId, req.matches[1]);
              if (!order)
                  throw notFound(msg::orderMissing);
              const std::string path = order->value("prescriptionPath", "");
              std::optional<std::string> bytes;
              if (!path.empty())
                  bytes = readObject(path);
              if (!bytes)
                  throw notFound("لا توجد صورة وصفة مرفقة بهذا الطلب.");
              res.status = 200;
              const bool png = bytes->size() > 4 && bytes->compare(1, 3, "PNG") == 0;
              res.set_content(*bytes, png ? "image/png" : "image/jpeg");
          });

    route("GET", base + R"(orders/([^/]+)/medical-profile)", Access::pharmacy,
          [this](const httplib::Request &req, httplib::Response &res, Caller &c) {
              auto order = getRecord(db, "order", c.pharmacyId, req.matches[1]);
              if (!order)
                  throw notFound(msg::orderMissing);
              const std::string patientId = order->value("patientId", "");
              if (auto patient = getRecord(db, "patient", "", patientId);
                  patient && patient->contains("medical")) {
                  json m = (*patient)["medical"];
                  m["source"] = "current-profile";
                  return sendJson(res, 200, m);
              }
              json m = order->value("medicalSnapshot", json::object());
              m["source"] = "order-snapshot";
              sendJson(res, 200, m);
          });

    route("GET", base + "inventory", Access::pharmacy,
          [this, pageSize](const httplib::Request &req, httplib::Response &res, Caller &c) {
              const std::string q = trim(req.get_param_value("q"));
              const std::string type = req.get_param_value("productType");
              std::function<bool(const json &)> keep;
              if (!type.empty() || !q.empty())
                  keep = [&](const json &i) {
                      if (!type.empty() && i.value("productType", "medicine") != type)
                          return false;
                      return containsText(i, inventoryKeys, q);
                  };
              Page page = pageRecords(db, "inventory", c.pharmacyId, "", req.get_param_value("cursor"),
                                      pageSize, keep);
              sendJson(res, 200, pageReply(page));
          });

    route("GET", base + "inventory-search", Access::pharmacy,
          [this](const httplib::Request &req, httplib::Response &res, Caller &c) {
              const std::string q = trim(req.get_param_value("q"));
              Page page =
                  pageRecords(db, "inventory", c.pharmacyId, "", req.get_param_value("cursor"), 20,
                              [&](const json &i) { return matchesWords(i, stockChoiceKeys, q); });
              sendJson(res, 200, pageReply(page));
          });

    route("GET", base + "chats", Access::pharmacy,
          [this, pageSize](const httplib::Request &req, httplib::Response &res, Caller &c) {
              sendJson(res, 200, pageReply(pageRecords(db, "chat", c.pharmacyId, "",
                                                       req.get_param_value("cursor"), pageSize)));
          });

    route("GET", base + R"(chats/([^/]+)/messages)", Access::pharmacy,
          [this](const httplib::Request &req, httplib::Response &res, Caller &c) {
              const std::string chatId = req.matches[1];
              if (!getRecord(db, "chat", c.pharmacyId, chatId))
                  throw notFound("المحادثة غير موجودة.");
              // Newest page first; rows inside a page run oldest to newest.
              Page page = pageRecords(db, "message", c.pharmacyId, chatId,
                                      req.get_param_value("cursor"), 30);
              std::reverse(page.rows.begin(), page.rows.end());
              sendJson(res, 200, pageReply(page));
          });

    route("GET", base + "finance", Access::pharmacy,
          [this](const httplib::Request &, httplib::Response &res, Caller &c) {
              sendJson(res, 200, financeReply(*this, c.pharmacyId));
          });

    route("GET", base + "notifications", Access::pharmacy,
          [this](const httplib::Request &req, httplib::Response &res, Caller &c) {
              sendJson(res, 200, pageReply(pageRecords(db, "notification", c.pharmacyId, "",
                                                       req.get_param_value("cursor"), 40)));
          });

    route("GET", base + "profile", Access::pharmacy,
          [this](const httplib::Request &, httplib::Response &res, Caller &c) {
              Stmt s(db.handle(), "SELECT p.profile, m.role FROM pharmacies p JOIN memberships m "
                                  "ON m.pharmacy_id=p.id WHERE p.id=? AND m.uid=?");
              s.bind(c.pharmacyId, c.uid);
              if (!s.step())
                  throw notFound("الصيدلية غير موجودة.");
              json profile = json::parse(s.text(0));
              profile["editable"] = s.text(1) == "owner";
              profile["role"] = s.text(1);
              profile.erase("legacyCommissionDebt");
              sendJson(res, 200, profile);
          });

    route("GET", base + "operation", Access::pharmacy,
          [this](const httplib::Request &req, httplib::Response &res, Caller &c) {
              const std::string requestId = req.get_param_value("requestId");
              if (requestId.empty())
                  throw invalid("رقم العملية مطلوب.");
              Stmt s(db.handle(), "SELECT status, reply, action, created_at FROM operations "
                                  "WHERE pharmacy_id=? AND request_id=?");
              s.bind(c.pharmacyId, requestId);
              if (!s.step())
                  return sendJson(res, 200, {{"status", "unknown"}, {"requestId", requestId}});
              json reply = json::parse(s.text(1));
              json result = s.text(0) == "committed" ? reply
                                                    : reply.value("error", json::object());
              sendJson(res, 200, {{"status", s.text(0)}, {"requestId", requestId},
                                  {"action", s.text(2)}, {"at", s.text(3)}, {"result", result}});
          });

    route("GET", base + "app-release", Access::pharmacy,
          [this](const httplib::Request &, httplib::Response &res, Caller &) {
              Stmt s(db.handle(), "SELECT value FROM meta WHERE key='release'");
              json release = s.step() ? json::parse(s.text(0)) : json::object();
              release.erase("objectPath");
              release.erase("source");
              if (release.contains("notes") && release["notes"].is_null())
                  release.erase("notes");
              sendJson(res, 200, release);
          });

    // The catalogue: "catalog" is the unified guide (with the number of matches), "library"
    // the web site's library or the drug guide.
    const auto catalogQuery = [pageSize](const httplib::Request &req, const std::string &source) {
        CatalogQuery query;
        query.source = source;
        query.q = trim(req.get_param_value("q"));
        query.pack = trim(req.get_param_value("pack"));
        query.form = trim(req.get_param_value("dosageForm"));
        query.cursor = req.get_param_value("cursor");
        query.limit = pageSize;
        return query;
    };
    route("GET", base + "catalog", Access::pharmacy,
          [this, catalogQuery](const httplib::Request &req, httplib::Response &res, Caller &) {
              const CatalogQuery query = catalogQuery(req, "unified");
              json reply = pageReply(searchCatalog(db, query));
              reply["count"] = countCatalog(db, query);
              sendJson(res, 200, reply);
          });

    route("GET", base + "library", Access::pharmacy,
          [this, catalogQuery](const httplib::Request &req, httplib::Response &res, Caller &) {
              const std::string source = req.get_param_value("source") == "drugCatalog" ? "drugCatalog" : "medicines";
              sendJson(res, 200, pageReply(searchCatalog(db, catalogQuery(req, source))));
          });

    route("GET", base + "shared-product-image", Access::pharmacy,
          [this](const httplib::Request &req, httplib::Response &res, Caller &) {
              const std::string barcode = trim(req.get_param_value("barcode"));
              const std::string name = lower(trim(req.get_param_value("medicineName")));
              const std::string strength = lower(trim(req.get_param_value("strength")));
              for (const json &img : allRecords(db, "shared_image", "")) {
                  if (img.value("status", "") != "approved")
                      continue;
                  const bool byBarcode = !barcode.empty() && img.value("barcode", "") == barcode;
                  const bool byName = !name.empty() && lower(img.value("medicineName", "")) == name
                      && lower(img.value("strength", "")) == strength;
                  if (byBarcode || byName)
                      return sendJson(res, 200, {{"imageUrl", img["imageUrl"]}, {"matched", true},
                                                 {"imageSource", "shared"}});
              }
              sendJson(res, 200, {{"imageUrl", nullptr}, {"matched", false}});
          });

    route("GET", base + "inventory-report", Access::pharmacy,
          [this, pageSize](const httplib::Request &req, httplib::Response &res, Caller &c) {
              const std::string today = dateText(nowMillis());
              const std::string q = trim(req.get_param_value("q"));
              Page page = pageRecords(db, "inventory", c.pharmacyId, "", req.get_param_value("cursor"),
                                      pageSize, [&](const json &i) { return containsText(i, inventoryKeys, q); });
              for (json &row : page.rows) {
                  row["signals"] = inventorySignals(row, today);
                  if (row["signals"].contains("daysOfStock"))
                      row["daysOfStock"] = row["signals"]["daysOfStock"];
              }
              sendJson(res, 200, pageReply(page));
          });

    route("GET", base + "sales-report", Access::pharmacy,
          [this](const httplib::Request &req, httplib::Response &res, Caller &c) {
              sendJson(res, 200, salesReport(*this, c.pharmacyId, daysParam(req, 30)));
          });

    route("GET", base + "returns", Access::pharmacy,
          [this, pageSize](const httplib::Request &req, httplib::Response &res, Caller &c) {
              const std::string source = req.get_param_value("source");
              const std::string kind = source == "legacy" ? "legacy_return" : "cash_return";
              const std::string q = trim(req.get_param_value("q"));
              sendJson(res, 200, pageReply(pageRecords(db, kind, c.pharmacyId, "",
                                                       req.get_param_value("cursor"), pageSize,
                                                       [&](const json &r) {
                                                           return containsText(r, {"orderId", "receiptReference", "medicineName", "patientName"}, q);
                                                       })));
          });

    route("GET", base + "return-requests", Access::pharmacy,
          [this, pageSize](const httplib::Request &req, httplib::Response &res, Caller &c) {
              const std::string q = trim(req.get_param_value("q"));
              sendJson(res, 200, pageReply(pageRecords(db, "return_request", c.pharmacyId, "",
                                                       req.get_param_value("cursor"), pageSize,
                                                       [&](const json &r) {
                                                           return containsText(r, {"orderId", "reason", "patientName", "medicineName"}, q);
                                                       })));
          });

    route("GET", base + "demand", Access::pharmacy,
          [this, pageSize](const httplib::Request &req, httplib::Response &res, Caller &c) {
              json all = demandReply(*this, c.pharmacyId, daysParam(req, 30));
              Page page = pageOffset(all["rows"].get<std::vector<json>>(), req.get_param_value("cursor"),
                                     pageSize);
              json reply = pageReply(page);
              reply["unavailable"] = all["unavailable"];
              reply["truncated"] = all["truncated"];
              sendJson(res, 200, reply);
          });

    route("GET", base + "stock-insights", Access::pharmacy,
          [this, pageSize](const httplib::Request &req, httplib::Response &res, Caller &c) {
              const std::string today = dateText(nowMillis());
              Page page = pageRecords(db, "inventory", c.pharmacyId, "", req.get_param_value("cursor"),
                                      pageSize);
              for (json &row : page.rows) {
                  row["offerActive"] = offerInForce(row, today);
                  row["duvo"] = duvoFor(row, today);
              }
              sendJson(res, 200, pageReply(page));
          });
}

} // namespace selvaro::backend
