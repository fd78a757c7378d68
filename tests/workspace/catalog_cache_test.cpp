// The catalogue cache over real files in a temporary folder.
#include "workspace/catalog_cache_store.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <vector>

using namespace selvaro::workspace;
using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject page(const QString &name)
{
    return QJsonObject{{u"rows"_s, QJsonArray{QJsonObject{{u"id"_s, u"c1"_s}, {u"name"_s, name}}}},
                       {u"nextCursor"_s, u"n2"_s},
                       {u"count"_s, 1}};
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::optional<QJsonObject> read(const CatalogCacheStore &store, const QString &key)
{
    return QCoro::waitFor(store.readAsync(key));
}

} // namespace

TEST(CatalogCache, WritesAndReadsThePayloadBack)
{
    QTemporaryDir dir;
    const CatalogCacheStore store(false, dir.filePath(u"cache/nested"_s));
    EXPECT_FALSE(read(store, u"unified"_s).has_value());
    QCoro::waitFor(store.write(u"unified"_s, page(u"بانادول"_s)));
    const auto document = read(store, u"unified"_s);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->value(u"payload"_s).toObject(), page(u"بانادول"_s));
    EXPECT_FALSE(document->value(u"savedAt"_s).toString().isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath(u"cache/nested/catalog_cache_unified.json"_s)));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.filePath(u"cache/nested"_s)).entryList(QDir::Files).size(), 1);
}

TEST(CatalogCache, KeysBecomeSafeFileNames)
{
    const CatalogCacheStore store(false, u"/x"_s);
    EXPECT_EQ(store.cacheFile(u"drug Catalog/../é"_s), u"/x/catalog_cache_drug_Catalog_____.json"_s);
    EXPECT_EQ(store.cacheFile(u"a-b_C9"_s), u"/x/catalog_cache_a-b_C9.json"_s);
}

TEST(CatalogCache, AFileThatIsNotACacheReadsAsAbsentAndTheNextWriteReplacesIt)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"null", "null"},
        {"array", "[{\"payload\":{}}]"},
        {"truncated", "{\"savedAt\":\"2026-01-01T00:00:00.000\",\"payload\":{\"rows\":["},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\xff\xfe", 12)},
        {"huge", QByteArray(CatalogCacheStore::kMaxFileBytes + 10, ' ')},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const CatalogCacheStore store(false, dir.path());
        put(store.cacheFile(u"medicines"_s), c.bytes);
        EXPECT_FALSE(read(store, u"medicines"_s).has_value()) << c.name;
        QCoro::waitFor(store.write(u"medicines"_s, page(u"Ventolin"_s)));
        const auto document = read(store, u"medicines"_s);
        ASSERT_TRUE(document.has_value()) << c.name;
        EXPECT_EQ(document->value(u"payload"_s).toObject(), page(u"Ventolin"_s)) << c.name;
    }
}

TEST(CatalogCache, AnUnwritableFolderCostsOnlyTheCache)
{
    QTemporaryDir dir;
    put(dir.filePath(u"plain-file"_s), "x");
    // A folder under a plain file can never be made, whoever runs the test.
    const CatalogCacheStore store(false, dir.filePath(u"plain-file/cache"_s));
    QCoro::waitFor(store.write(u"unified"_s, page(u"x"_s)));
    EXPECT_FALSE(read(store, u"unified"_s).has_value());
}

TEST(CatalogCache, SwitchedOffItNeitherReadsNorWrites)
{
    QTemporaryDir dir;
    const CatalogCacheStore on(false, dir.filePath(u"c"_s));
    QCoro::waitFor(on.write(u"unified"_s, page(u"x"_s)));
    const CatalogCacheStore off(true, dir.filePath(u"c"_s));
    EXPECT_FALSE(read(off, u"unified"_s).has_value());
    const CatalogCacheStore offElsewhere(true, dir.filePath(u"never"_s));
    QCoro::waitFor(offElsewhere.write(u"unified"_s, page(u"x"_s)));
    EXPECT_FALSE(QDir(dir.filePath(u"never"_s)).exists());
}

TEST(CatalogCache, OverlappingWritesLeaveOneWholeFile)
{
    QTemporaryDir dir;
    const CatalogCacheStore store(false, dir.path());
    std::vector<QCoro::Task<>> writes;
    for (int i = 0; i < 8; ++i)
        writes.push_back(store.write(u"unified"_s, page(QString::number(i))));
    for (auto &w : writes)
        QCoro::waitFor(std::move(w));
    const auto document = read(store, u"unified"_s);
    ASSERT_TRUE(document.has_value());
    const QString name = document->value(u"payload"_s)[u"rows"_s][0][u"name"_s].toString();
    EXPECT_EQ(name.size(), 1);
}
