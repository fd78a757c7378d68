#include "store.h"

namespace selvaro::backend {
namespace {

std::string encodeCursor(int64_t seq)
{
    return base64Encode("s1:" + std::to_string(seq), true);
}

int64_t decodeCursor(const std::string &cursor)
{
    if (cursor.empty())
        return INT64_MAX;
    const auto raw = base64Decode(cursor);
    if (!raw || raw->rfind("s1:", 0) != 0 || raw->size() > 24)
        throw invalid("رابط الصفحة التالية غير صالح؛ حدّث القائمة من البداية.");
    try {
        size_t used = 0;
        const int64_t seq = std::stoll(raw->substr(3), &used);
        if (used != raw->size() - 3 || seq < 0)
            throw std::invalid_argument("cursor");
        return seq;
    } catch (const std::logic_error &) {
        throw invalid("رابط الصفحة التالية غير صالح؛ حدّث القائمة من البداية.");
    }
}

} // namespace

json pageReply(const Page &page)
{
    json reply = {{"rows", page.rows}};
    reply["nextCursor"] = page.nextCursor ? json(*page.nextCursor) : json(nullptr);
    return reply;
}

std::optional<json> getRecord(Database &db, const std::string &kind, const std::string &pharmacy,
                              const std::string &id)
{
    Stmt s(db.handle(), "SELECT doc FROM records WHERE kind=? AND pharmacy_id=? AND id=?");
    s.bind(kind, pharmacy, id);
    if (!s.step())
        return std::nullopt;
    return json::parse(s.text(0));
}

void putRecord(Database &db, const std::string &kind, const std::string &pharmacy,
               const std::string &id, const json &doc, const std::string &parent)
{
    auto guard = db.lock();
    Stmt s(db.handle(),
           "INSERT INTO records(kind, pharmacy_id, parent, id, doc) VALUES(?,?,?,?,?) "
           "ON CONFLICT(kind, pharmacy_id, id) DO UPDATE SET doc=excluded.doc");
    s.bind(kind, pharmacy, parent, id, doc.dump());
    s.run();
}

void bumpRecord(Database &db, const std::string &kind, const std::string &pharmacy, const std::string &id)
{
    auto guard = db.lock();
    Stmt s(db.handle(), "UPDATE records SET seq=(SELECT MAX(seq)+1 FROM records) "
                        "WHERE kind=? AND pharmacy_id=? AND id=?");
    s.bind(kind, pharmacy, id);
    s.run();
}

bool deleteRecord(Database &db, const std::string &kind, const std::string &pharmacy,
                  const std::string &id)
{
    auto guard = db.lock();
    Stmt s(db.handle(), "DELETE FROM records WHERE kind=? AND pharmacy_id=? AND id=?");
    s.bind(kind, pharmacy, id);
    s.run();
    return s.changes() > 0;
}

std::vector<json> allRecords(Database &db, const std::string &kind, const std::string &pharmacy,
                             const std::optional<std::string> &parent)
{
    std::vector<json> rows;
    if (parent) {
        Stmt s(db.handle(), "SELECT doc FROM records WHERE kind=? AND pharmacy_id=? AND parent=? "
                            "ORDER BY seq DESC");
        s.bind(kind, pharmacy, *parent);
        while (s.step())
            rows.push_back(json::parse(s.text(0)));
    } else {
        Stmt s(db.handle(), "SELECT doc FROM records WHERE kind=? AND pharmacy_id=? ORDER BY seq DESC");
        s.bind(kind, pharmacy);
        while (s.step())
            rows.push_back(json::parse(s.text(0)));
    }
    return rows;
}

int64_t countRecords(Database &db, const std::string &kind, const std::string &pharmacy)
{
    Stmt s(db.handle(), "SELECT COUNT(*) FROM records WHERE kind=? AND pharmacy_id=?");
    s.bind(kind, pharmacy);
    return s.step() ? s.integer(0) : 0;
}

Page pageRecords(Database &db, const std::string &kind, const std::string &pharmacy,
                 const std::string &parent, const std::string &cursor, size_t limit,
                 const std::function<bool(const json &)> &keep,
                 const std::optional<StatusFilter> &status)
{
    int64_t before = decodeCursor(cursor);
    Page page;
    int64_t lastSeq = 0;
    const bool filtered = keep || status;
    const std::string statuses = status ? json(status->statuses).dump() : std::string();
    // Read in batches until the page is full and one more matching row proves a next page.
    while (true) {
        // Without a filter one row past the page is enough to know of a next page.
        const int64_t batch = filtered ? 128 : static_cast<int64_t>(limit) + 1;
        std::optional<Stmt> s;
        if (status) {
            s.emplace(db.handle(),
                      "SELECT seq, doc FROM records WHERE kind=? AND pharmacy_id=? AND parent=? "
                      "AND seq<? AND (coalesce(json_extract(doc, '$.status'), '') IN "
                      "(SELECT value FROM json_each(?))) = ? ORDER BY seq DESC LIMIT ?");
            s->bind(kind, pharmacy, parent, before, statuses, status->keepListed ? 1 : 0, batch);
        } else {
            s.emplace(db.handle(), "SELECT seq, doc FROM records WHERE kind=? AND pharmacy_id=? AND "
                                   "parent=? AND seq<? ORDER BY seq DESC LIMIT ?");
            s->bind(kind, pharmacy, parent, before, batch);
        }
        bool any = false;
        while (s->step()) {
            any = true;
            before = s->integer(0);
            json doc = json::parse(s->text(1));
            if (keep && !keep(doc))
                continue;
            if (page.rows.size() == limit) {
                page.nextCursor = encodeCursor(lastSeq);
                return page;
            }
            page.rows.push_back(std::move(doc));
            lastSeq = before;
        }
        if (!any)
            return page;
    }
}

} // namespace selvaro::backend
