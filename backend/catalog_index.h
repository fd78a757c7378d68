#pragma once

#include "db.h"
#include "store.h"

#include <string>

namespace selvaro::backend {

// The shared medicine catalogue: one row per entry and source ("unified", "medicines",
// "drugCatalog"), with a full-text index over names, generic names, strengths, makers and
// barcodes. The pharmacist's search text is only ever a bound value, quoted term by term, so no
// character of it is read as query syntax.
struct CatalogQuery {
    std::string source;
    std::string q;
    std::string pack;   // "" = any
    std::string form;   // one of the dosage-form keys, "" = any
    std::string cursor; // "" = first page
    size_t limit = 25;
};

// Creates the tables when they are missing (an older data folder gets an empty catalogue).
void ensureCatalogIndex(Database &db);
// Adds entries with one prepared statement, indexing them all when it is done; the caller
// holds the write lock (seeding runs in one transaction).
class CatalogWriter
{
public:
    explicit CatalogWriter(Database &db);
    ~CatalogWriter();
    CatalogWriter(const CatalogWriter &) = delete;
    CatalogWriter &operator=(const CatalogWriter &) = delete;
    void add(const std::string &source, const json &doc);

private:
    Database &db_;
    sqlite3_stmt *insert_ = nullptr;
};
// A page of entries in catalogue order; a bad cursor is refused as invalid-argument.
Page searchCatalog(Database &db, const CatalogQuery &query);
int64_t countCatalog(Database &db, const CatalogQuery &query);
// The same filter as a plain scan (LIKE '%q%' over the search text), for comparison only.
Page scanCatalog(Database &db, const CatalogQuery &query);

// What the index stores and searches: Arabic vowel marks and tatweel removed, so a name written
// with or without harakat is one term.
std::string catalogSearchText(const std::string &text);
// The FTS5 expression for a search text: every term a quoted prefix, empty when the text has no
// searchable character. Exposed for tests.
std::string catalogMatchExpression(const std::string &q);
// One of the dosage-form keys the client filters by, or "" (for free-text forms).
std::string catalogFormKey(const std::string &dosageForm);

void seedCatalogIndex(Database &db);

} // namespace selvaro::backend
