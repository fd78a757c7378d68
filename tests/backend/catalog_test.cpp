// The shared catalogue over HTTPS: the three sources with their pages, prefix search in Latin,
// Arabic with and without harakat and barcodes, the pack and form filters, and search texts that
// look like query syntax.
#include "backend_fixture.h"

#include "catalog_index.h"

#include <set>

namespace selvaro::test {
namespace {

class CatalogTest : public BackendTest
{
protected:
    json page(const std::string &path, const std::string &query)
    {
        const Reply r = http->read(path, pharmacy, token, query);
        EXPECT_EQ(r.status, 200) << path << "?" << query << ": " << r.raw;
        return r.body;
    }
    static std::string names(const json &rows)
    {
        std::string out;
        for (const json &r : rows)
            out += r.value("name", "") + " | " + r.value("nameAr", "") + "\n";
        return out;
    }
};

TEST_F(CatalogTest, EverySourcePagesThroughDistinctEntriesAndTheGuideCountsThem)
{
    struct Case {
        const char *path;
        const char *source;
        int64_t atLeast;
    };
    for (const Case &c : {Case{"catalog", "unified", 12000}, Case{"library", "medicines", 6000},
                          Case{"library", "drugCatalog", 2400}}) {
        SCOPED_TRACE(c.source);
        std::set<std::string> ids;
        std::string cursor;
        for (int p = 0; p < 3; ++p) {
            const json body = page(c.path, std::string("source=") + c.source +
                                               (cursor.empty() ? "" : "&cursor=" + cursor));
            ASSERT_EQ(body["rows"].size(), 25u);
            for (const json &r : body["rows"])
                EXPECT_TRUE(ids.insert(r.value("id", "")).second) << "repeated " << r.dump();
            ASSERT_TRUE(body["nextCursor"].is_string());
            cursor = body["nextCursor"];
            if (std::string(c.path) == "catalog") {
                EXPECT_GE(body.value("count", 0), c.atLeast);
            }
        }
    }
    EXPECT_EQ(http->read("catalog", pharmacy, token, "cursor=abc").status, 400);
}

TEST_F(CatalogTest, PrefixSearchFindsLatinArabicWithOrWithoutHarakatAndBarcodes)
{
    struct Case {
        const char *what;
        std::string q;
        std::string expectInName; // every row's searched text holds it
    };
    const std::vector<Case> cases = {
        {"one Latin letter", "p", ""},
        {"Latin prefix, any case", "PANA", "Panadol"},
        {"two prefixes", "pan 500", "Panadol"},
        {"Arabic without harakat", "بنادو", "بنادول"},
        {"Arabic with harakat", "بَنَادُول", "بنادول"},
        {"generic name", "ibupro", "Brufen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const json body = page("catalog", "q=" + encode(c.q));
        ASSERT_FALSE(body["rows"].empty());
        EXPECT_GT(body.value("count", 0), 0);
        for (const json &r : body["rows"]) {
            const std::string plain = selvaro::backend::catalogSearchText(r.value("nameAr", ""));
            if (!c.expectInName.empty()) {
                EXPECT_TRUE(r.value("name", "").find(c.expectInName) != std::string::npos ||
                            plain.find(c.expectInName) != std::string::npos)
                    << names(body["rows"]);
            }
        }
    }
    // Entries stored with harakat are found by the bare word, and the reverse.
    const json bare = page("catalog", "q=" + encode("بنادول"));
    bool voweled = false;
    for (const json &r : bare["rows"])
        voweled = voweled || r.value("nameAr", "") !=
                                 selvaro::backend::catalogSearchText(r.value("nameAr", ""));
    EXPECT_TRUE(voweled) << names(bare["rows"]);
    EXPECT_EQ(bare.value("count", 0), page("catalog", "q=" + encode("بَنَادُول")).value("count", -1));

    const json byBarcode =
        page("catalog", "q=" + encode(page("catalog", "")["rows"][3].value("barcode", "")));
    ASSERT_FALSE(byBarcode["rows"].empty());
    EXPECT_EQ(byBarcode["rows"][0].value("id", ""), "cat3");
    // The other sources search too.
    EXPECT_FALSE(page("library", "source=medicines&q=ventol")["rows"].empty());
    EXPECT_FALSE(page("library", "source=drugCatalog&q=salbut")["rows"].empty());
}

TEST_F(CatalogTest, PackAndFormFilterTheSourceAndCombineWithSearch)
{
    const int64_t all = page("catalog", "")["count"];
    for (const char *pack : {"essential", "chronic", "respiratory_kids", "supplies_topical"}) {
        const json body = page("catalog", std::string("pack=") + pack);
        EXPECT_GT(body.value("count", 0), 0) << pack;
        EXPECT_LT(body.value("count", 0), all) << pack;
    }
    for (const char *form : {"أقراص", "كبسولات", "شراب", "بخاخ", "حقن", "كريم", "مستلزمات"}) {
        const json body = page("catalog", "dosageForm=" + encode(form));
        ASSERT_GT(body.value("count", 0), 0) << form;
        for (const json &r : body["rows"])
            EXPECT_EQ(selvaro::backend::catalogFormKey(r.value("dosageForm", "")), form)
                << r.dump();
    }
    const json chronicTablets =
        page("catalog", "pack=chronic&dosageForm=" + encode("أقراص") + "&q=glu");
    ASSERT_FALSE(chronicTablets["rows"].empty());
    for (const json &r : chronicTablets["rows"])
        EXPECT_EQ(r.value("genericName", ""), "Metformin");
}

TEST_F(CatalogTest, SearchTextIsNeverQuerySyntax)
{
    const std::vector<std::string> texts = {"\"",
                                            "pan\"",
                                            "*",
                                            "pan*",
                                            "p AND NOT q",
                                            "NEAR(pan ven)",
                                            "name:pan",
                                            "-pan",
                                            "(pan",
                                            "pan OR",
                                            "^pan",
                                            "%",
                                            "_",
                                            "' OR 1=1 --",
                                            std::string(500, 'a'),
                                            std::string(250, 'x') + " " + std::string(250, 'y'),
                                            "، ؟ «»"};
    for (const std::string &q : texts) {
        SCOPED_TRACE(q.substr(0, 40));
        for (const char *path : {"catalog", "library"}) {
            const Reply r = http->read(path, pharmacy, token, "q=" + encode(q));
            EXPECT_EQ(r.status, 200) << r.raw;
        }
    }
    // Operators are words like any other: "pan OR ven" is both terms, not either.
    const int64_t both = page("catalog", "q=" + encode("pan OR ven"))["count"];
    EXPECT_EQ(both, 0);
    EXPECT_GT(page("catalog", "q=" + encode("pan*"))["count"].get<int64_t>(), 0);
    EXPECT_EQ(page("catalog", "q=" + encode("pan*")).value("count", 0),
              page("catalog", "q=pan").value("count", 1));
    EXPECT_EQ(selvaro::backend::catalogMatchExpression("a\"b* NEAR(c)"),
              "\"a\"* \"b\"* \"NEAR\"* \"c\"*");
    EXPECT_EQ(selvaro::backend::catalogMatchExpression("* \" ()"), "");
}

} // namespace
} // namespace selvaro::test
