/*
 * Keeps medicine entries as table rows holding their JSON and finds them by typed text, source,
 * pack and form through an SQLite FTS5 index. ensureCatalogIndex has to run first; CatalogWriter
 * then adds rows, which its destructor makes findable by text. Stored and typed text go through
 * the same folding, and filters become tag terms built by one function on both sides, so a change
 * to either affects rows already stored. Results are ordered by rowid, and a page's cursor is the
 * last rowid it returned.
 */
#include "catalog_index.h"

#include <array>
#include <stdexcept>

namespace selvaro::backend {
namespace {

constexpr size_t kMaxTerms = 12; // more terms narrow nothing a pharmacist types, but cost time

// Keys whose text is searched.
const std::array<const char *, 10> searchedKeys = {
    "name",        "nameAr",         "nameEn",   "brandName",    "medicineName",
    "genericName", "scientificName", "strength", "manufacturer", "barcode"};

// Bytes from 0x80 up belong to multi-byte UTF-8 characters, so they are never separators here;
// otherwise an Arabic letter could be cut in two.
bool isSeparatorAscii(unsigned char c)
{
    return c < 0x80 && !std::isalnum(c);
}

// Length of a UTF-8 separator that is not ASCII (Arabic punctuation, typographic quotes and
// dashes, no-break space, guillemets), else 0.
size_t wideSeparator(const std::string &s, size_t i)
{
    // Reading past the end gives 0, which no pattern below accepts, so a sequence cut off at the
    // end of the text is not taken for a separator.
    const auto b = [&](size_t k) {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
    };
    if (b(0) == 0xC2 && (b(1) == 0xA0 || b(1) == 0xAB || b(1) == 0xBB))
        return 2;
    if (b(0) == 0xD8 && (b(1) == 0x8C || b(1) == 0x9B || b(1) == 0x9F)) // ، ؛ ؟
        return 2;
    if (b(0) == 0xD9 && b(1) >= 0xAA && b(1) <= 0xAD) // ٪ ٫ ٬ ٭
        return 2;
    // The em dash U+2014 is E2 80 94 and returns 3, so the caller skips the whole character and
    // not just its first byte.
    if (b(0) == 0xE2 && b(1) == 0x80 && b(2) >= 0x80 && b(2) <= 0xAF) // spaces, dashes, quotes
        return 3;
    return 0;
}

// The entry's source, pack and form as single terms of the "tags" column: letters and digits
// only, after a prefix that no name shares.
std::string tagOf(const char *prefix, const std::string &value)
{
    // Rows and queries both get their tags here, so "drugCatalog" is "srcdrugCatalog" on either
    // side. Dropping the separators keeps the value in one token and leaves no quote that could
    // end the quoted term in fullMatch.
    std::string tag = prefix;
    for (char c : value) {
        if (!isSeparatorAscii(static_cast<unsigned char>(c)))
            tag.push_back(c);
    }
    return tag;
}

// The whole match: the source's tag, the filters' tags, and the search terms in "search".
std::string fullMatch(const CatalogQuery &query, const std::string &terms)
{
    // The column filters keep typed text from hitting a tag. The brackets around the terms are
    // needed because "search :" would otherwise bind to the first term only. An empty pack or form
    // adds no clause, so it restricts nothing.
    std::string match = "tags : \"" + tagOf("src", query.source) + "\"";
    if (!query.pack.empty())
        match += " AND tags : \"" + tagOf("pk", query.pack) + "\"";
    if (!query.form.empty())
        match += " AND tags : \"" + tagOf("fm", query.form) + "\"";
    return match + " AND search : (" + terms + ")";
}

int64_t cursorValue(const std::string &cursor)
{
    // Zero lies below the rowids SQLite assigns, so "rowid > 0" starts at the first entry.
    if (cursor.empty())
        return 0;
    // Eighteen digits stay below the int64_t maximum of about 9.22e18, so stoll cannot overflow.
    // Signs and spaces are refused too, as they are not digits.
    if (cursor.size() > 18 || cursor.find_first_not_of("0123456789") != std::string::npos)
        throw invalid("مؤشر الصفحة غير صالح.");
    return std::stoll(cursor);
}

std::string searchTextOf(const json &doc)
{
    std::string text;
    for (const char *key : searchedKeys) {
        const auto it = doc.find(key);
        // Missing keys, non-string values and empty strings add nothing. The space after each
        // field stops the end of one and the start of the next from becoming a single term.
        if (it != doc.end() && it->is_string() && !it->get<std::string>().empty()) {
            text += catalogSearchText(it->get<std::string>());
            text += ' ';
        }
    }
    return text;
}

Page readPage(Stmt &s, size_t limit)
{
    Page page;
    int64_t last = 0;
    while (s.step()) {
        // Callers ask SQL for limit + 1 rows, and the extra row only proves that another page
        // exists. With a limit of 25, a 26th row is not returned; the cursor becomes the rowid of
        // the 25th. With 25 rows or fewer the cursor stays empty.
        if (page.rows.size() == limit) {
            page.nextCursor = std::to_string(last);
            break;
        }
        last = s.integer(0);
        page.rows.push_back(json::parse(s.text(1)));
    }
    return page;
}

std::string likePattern(const std::string &q)
{
    std::string p = "%";
    for (char c : catalogSearchText(q)) {
        // The query declares the backslash as its escape character, so typed wildcards are matched
        // literally: "5%" becomes "%5\%%". An empty text gives "%%", which matches every row's
        // text.
        if (c == '%' || c == '_' || c == '\\')
            p += '\\';
        p += c;
    }
    return p + "%";
}

} // namespace

std::string catalogSearchText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // 0xD9 is a lead byte and cannot occur inside another UTF-8 character, so checking it byte
        // by byte is enough. Both bytes of a mark are dropped together; letters and Arabic digits
        // with the same lead byte are kept.
        if (c == 0xD9 && i + 1 < text.size()) {
            const auto n = static_cast<unsigned char>(text[i + 1]);
            // U+0640 tatweel, U+064B..U+065F harakat and Quranic marks, U+0670 superscript alef.
            if (n == 0x80 || (n >= 0x8B && n <= 0x9F) || n == 0xB0) {
                ++i;
                continue;
            }
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string catalogMatchExpression(const std::string &q)
{
    const std::string text = catalogSearchText(q);
    std::string expression;
    std::string term;
    size_t terms = 0;
    // Does nothing on an empty term, so runs of separators leave no empty quotes. Terms after the
    // twelfth are dropped, not refused. The space between terms is an implicit AND in FTS5:
    // "amoxicillin, 500" becomes "amoxicillin"* "500"*, and both must match.
    const auto flush = [&] {
        if (!term.empty() && terms < kMaxTerms) {
            if (!expression.empty())
                expression += ' ';
            expression += '"' + term + "\"*"; // term holds no quote: quotes are separators
            ++terms;
        }
        term.clear();
    };
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isSeparatorAscii(c)) {
            flush();
            ++i;
        } else if (const size_t n = wideSeparator(text, i)) {
            flush();
            i += n;
        } else {
            // Multi-byte characters are copied one byte per pass; their continuation bytes match
            // neither separator test, so they stay together.
            term.push_back(static_cast<char>(c));
            ++i;
        }
    }
    // The last term usually has no separator after it and would be lost without this.
    flush();
    return expression;
}

std::string catalogFormKey(const std::string &dosageForm)
{
    // The first needle found wins, so order decides when a text names two forms. Singular and
    // plural are listed apart where neither contains the other. Several forms share a key: "مرهم"
    // gives "كريم". The text is compared as it comes, without removing vowel marks.
    static const std::vector<std::pair<const char *, const char *>> keys = {
        {"أقراص", "أقراص"}, {"قرص", "أقراص"}, {"كبسول", "كبسولات"}, {"شراب", "شراب"},
        {"بخاخ", "بخاخ"},   {"قطرة", "بخاخ"}, {"حقن", "حقن"},       {"أمبول", "حقن"},
        {"كريم", "كريم"},   {"مرهم", "كريم"}, {"جل", "كريم"},       {"مستلزمات", "مستلزمات"}};
    for (const auto &[needle, key] : keys) {
        if (dosageForm.find(needle) != std::string::npos)
            return key;
    }
    return {};
}

void ensureCatalogIndex(Database &db)
{
    auto guard = db.lock();
    // With content= the FTS table holds only the index and reads text from catalog_entries, so
    // inserting a row there does not index it. The prefix option keeps separate indexes for
    // prefixes of one to three characters, which the quoted prefix terms of a short search use.
    db.exec(R"(
        CREATE TABLE IF NOT EXISTS catalog_entries(
            rowid INTEGER PRIMARY KEY, source TEXT NOT NULL, id TEXT NOT NULL,
            pack TEXT NOT NULL, form TEXT NOT NULL, search TEXT NOT NULL, tags TEXT NOT NULL,
            doc TEXT NOT NULL);
        CREATE INDEX IF NOT EXISTS catalog_entries_source ON catalog_entries(source, pack, form);
        CREATE VIRTUAL TABLE IF NOT EXISTS catalog_fts USING fts5(
            search, tags, content='catalog_entries', content_rowid='rowid',
            tokenize='unicode61 remove_diacritics 2', prefix='1 2 3');
    )");
}

CatalogWriter::CatalogWriter(Database &db) : db_(db)
{
    // A failed prepare throws before the object exists, so the destructor and its rebuild do not
    // run.
    if (sqlite3_prepare_v2(db_.handle(),
                           "INSERT INTO catalog_entries(source, id, pack, form, search, tags, doc) "
                           "VALUES(?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert_, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_.handle()));
}

CatalogWriter::~CatalogWriter()
{
    // The rebuild reads the whole of catalog_entries, rows from earlier writers included, so its
    // cost grows with the table and not with the number of rows just added.
    sqlite3_finalize(insert_);
    // One pass over the new rows builds the index far faster than row by row.
    db_.exec("INSERT INTO catalog_fts(catalog_fts) VALUES('rebuild')");
}

void CatalogWriter::add(const std::string &source, const json &doc)
{
    const std::string pack = doc.value("pack", "");
    const std::string form = catalogFormKey(doc.value("dosageForm", ""));
    // The order must match the columns of the INSERT, since binding goes by position. A missing
    // id, pack or dosageForm is stored as empty text.
    const std::string values[] = {source,
                                  doc.value("id", ""),
                                  pack,
                                  form,
                                  searchTextOf(doc),
                                  tagOf("src", source) + ' ' + tagOf("pk", pack) + ' ' +
                                      tagOf("fm", form),
                                  doc.dump()};
    // SQLite parameters count from 1, hence i + 1. SQLITE_TRANSIENT makes SQLite take its own copy
    // of each string.
    for (int i = 0; i < 7; ++i)
        sqlite3_bind_text(insert_, i + 1, values[i].data(), static_cast<int>(values[i].size()),
                          SQLITE_TRANSIENT);
    const int rc = sqlite3_step(insert_);
    // Resetting before the result is checked leaves the statement ready for the next entry even
    // when this one throws.
    sqlite3_reset(insert_);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db_.handle()));
}

Page searchCatalog(Database &db, const CatalogQuery &query)
{
    const int64_t after = cursorValue(query.cursor);
    const auto limit = static_cast<int64_t>(query.limit) + 1;
    // Without search text the table is read directly; "?2 = ''" switches a filter off when it is
    // empty. Both branches page by the same rowid.
    if (query.q.empty()) {
        Stmt s(db.handle(), "SELECT rowid, doc FROM catalog_entries WHERE source = ?1 "
                            "AND (?2 = '' OR pack = ?2) AND (?3 = '' OR form = ?3) AND rowid > ?4 "
                            "ORDER BY rowid LIMIT ?5");
        s.bind(query.source, query.pack, query.form, after, limit);
        return readPage(s, query.limit);
    }
    // Text made only of separators, such as "--", gives no terms and an empty page, not the whole
    // catalogue. Going on would put empty brackets into the match, which FTS5 rejects as a syntax
    // error.
    const std::string terms = catalogMatchExpression(query.q);
    if (terms.empty())
        return {};
    // The index leads: it holds source and filters as terms, so nothing is looked up per match.
    Stmt s(db.handle(), "SELECT e.rowid, e.doc FROM catalog_fts f CROSS JOIN catalog_entries e ON "
                        "e.rowid = f.rowid "
                        "WHERE catalog_fts MATCH ?1 AND f.rowid > ?2 ORDER BY f.rowid LIMIT ?3");
    s.bind(fullMatch(query, terms), after, limit);
    return readPage(s, query.limit);
}

int64_t countCatalog(Database &db, const CatalogQuery &query)
{
    // Takes the same branches as searchCatalog but ignores cursor and limit, so it gives the total
    // over all pages.
    if (query.q.empty()) {
        Stmt s(db.handle(), "SELECT count(*) FROM catalog_entries WHERE source = ?1 "
                            "AND (?2 = '' OR pack = ?2) AND (?3 = '' OR form = ?3)");
        s.bind(query.source, query.pack, query.form);
        return s.step() ? s.integer(0) : 0;
    }
    const std::string terms = catalogMatchExpression(query.q);
    if (terms.empty())
        return 0;
    // Source and filters are terms of the index itself, so the count needs no join to the entries.
    Stmt s(db.handle(), "SELECT count(*) FROM catalog_fts WHERE catalog_fts MATCH ?1");
    s.bind(fullMatch(query, terms));
    return s.step() ? s.integer(0) : 0;
}

Page scanCatalog(Database &db, const CatalogQuery &query)
{
    // LIKE finds the text anywhere, even inside a word, and as one unbroken run: "oxicillin" finds
    // amoxicillin here but not through the index, which matches the starts of terms in any order.
    Stmt s(db.handle(), "SELECT rowid, doc FROM catalog_entries WHERE source = ?1 "
                        "AND (?2 = '' OR pack = ?2) AND (?3 = '' OR form = ?3) AND rowid > ?4 "
                        "AND search LIKE ?5 ESCAPE '\\' ORDER BY rowid LIMIT ?6");
    s.bind(query.source, query.pack, query.form, cursorValue(query.cursor), likePattern(query.q),
           static_cast<int64_t>(query.limit) + 1);
    return readPage(s, query.limit);
}

} // namespace selvaro::backend
