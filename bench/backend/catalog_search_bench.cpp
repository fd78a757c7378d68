// Catalogue search over the demo's 20,400 entries, in-process on the database: the time of one
// page plus its count (what the "catalog" read does) for one- to three-letter prefixes, with the
// full-text index and with a plain LIKE '%q%' scan of the same table. Prints p50 and p95 of each
// and their ratio.
#include "catalog_index.h"
#include "db.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

using namespace selvaro::backend;

namespace {

// A temporary database filled once with the demo catalogue and used by both kinds of search.
struct Catalogue {
    std::string dir;
    Database db;
    Catalogue()
    {
        char pattern[] = "/tmp/selvaro-catalog-bench-XXXXXX";
        dir = mkdtemp(pattern);
        std::string error;
        if (!db.open(dir + "/selvaro.db", &error)) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            std::exit(1);
        }
        // The index has to be set up before it is seeded. Seeding runs under the database lock and
        // in one transaction, so the entries are committed together.
        ensureCatalogIndex(db);
        auto guard = db.lock();
        db.transaction([&] { seedCatalogIndex(db); });
    }
    ~Catalogue()
    {
        // Closed first, so that no database file is still open when the directory goes.
        db.close();
        std::filesystem::remove_all(dir);
    }
};

Catalogue &catalogue()
{
    static Catalogue c;
    return c;
}

// Latin, Arabic and digit prefixes of one to three characters. Short ones match many entries,
// which makes counting them the heavier part.
const std::vector<std::string> &prefixes()
{
    static const std::vector<std::string> list = {"p",   "a",   "z",   "pa",  "br", "ve", "lo",
                                                  "pan", "amo", "glu", "cet", "ب",  "ف",  "بن",
                                                  "فن",  "بنا", "جلو", "62",  "621"};
    return list;
}

int64_t likeCount(Database &db, const std::string &q)
{
    Stmt s(db.handle(),
           "SELECT count(*) FROM catalog_entries WHERE source = 'unified' AND search LIKE ?");
    // The text goes through catalogSearchText and then between two % signs, so it matches anywhere
    // in the column, not only at the start of a word. This count can therefore be higher than the
    // prefix search's.
    s.bind("%" + catalogSearchText(q) + "%");
    return s.step() ? s.integer(0) : 0;
}

struct Figures {
    double p50 = 0, p95 = 0;
};

// Times each prefix once per round and sorts all the times together. Rounds must be at least 1,
// since the percentiles index into the list. Ten rounds of 19 prefixes give 190 times: p50 is
// index 95 and p95 is index 180, with nine slower ones after it.
Figures measure(const std::function<void(const std::string &)> &query, int rounds)
{
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        for (const std::string &q : prefixes()) {
            const auto start = std::chrono::steady_clock::now();
            query(q);
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

void BM_CatalogSearchPrefixes(benchmark::State &state)
{
    Database &db = catalogue().db;
    CatalogQuery query;
    query.source = "unified";
    Figures fts, like;
    for (auto _ : state) {
        fts = measure(
            [&](const std::string &q) {
                // Both lambdas change the one shared query, so the source filter is the same for
                // each and only the text differs.
                query.q = q;
                benchmark::DoNotOptimize(searchCatalog(db, query).rows.size());
                benchmark::DoNotOptimize(countCatalog(db, query));
            },
            10);
        like = measure(
            [&](const std::string &q) {
                query.q = q;
                benchmark::DoNotOptimize(scanCatalog(db, query).rows.size());
                benchmark::DoNotOptimize(likeCount(db, q));
            },
            10);
    }
    state.counters["fts_p95_ms"] = fts.p95;
    state.counters["like_p95_ms"] = like.p95;
    std::printf("catalogue search, 20,400 entries, 1-3 letter prefixes, page + count:\n");
    std::printf("  FTS5 prefix:    p50 %.2f ms, p95 %.2f ms (target p95 < 20 ms)\n", fts.p50,
                fts.p95);
    std::printf("  LIKE '%%q%%' scan: p50 %.2f ms, p95 %.2f ms\n", like.p50, like.p95);
    // The lower bound keeps the division defined if the index time is measured as zero.
    std::printf("  p95 ratio LIKE / FTS5: %.1fx\n", like.p95 / std::max(fts.p95, 1e-6));
}
// A single iteration already holds all the rounds for both searches, and it keeps the library from
// repeating the whole comparison.
BENCHMARK(BM_CatalogSearchPrefixes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
