// The library's record readers, in-stock test, selection and batch import rules.
#include "rules/catalog_record.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace selvaro::inventory;
using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

TEST(CatalogRecord, RowsOfTheWrongShapeReadWithFallbacks)
{
    struct Case {
        const char *record;
        QString name;
        QString id;
        QString detail;
    };
    const Case cases[] = {
        {R"({"id": 7, "name": "Panadol", "strength": "500 mg", "dosageForm": "أقراص"})",
         u"Panadol"_s, u"7"_s, u"500 mg • أقراص"_s},
        {R"({"medicineName": "  Brufen ", "genericName": "Ibuprofen"})", u"Brufen"_s, u"Brufen"_s,
         u"Ibuprofen"_s},
        {R"({"name": "", "brandName": "Ventolin", "id": null})", u"Ventolin"_s, u"Ventolin"_s, {}},
        {R"({"name": 42, "strength": ["x"], "manufacturer": {"a": 1}})", u"42"_s, u"42"_s, {}},
        {R"({})", u"صنف"_s, u"صنف"_s, {}},
        {R"({"name": null, "category": "  ", "packSize": 20})", u"صنف"_s, u"صنف"_s, u"20"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.record);
        const QJsonObject r = json(c.record);
        EXPECT_EQ(catalogName(r), c.name);
        EXPECT_EQ(catalogEntryId(r), c.id);
        EXPECT_EQ(catalogDetailLine(r), c.detail);
    }
}

TEST(CatalogRecord, AnEntryIsInStockWhenItsNameContainsALoadedStockName)
{
    const Records stock = {json(R"({"medicineName": " Paracetamol "})"),
                           json(R"({"name": "Brufen 400"})"),
                           json(R"({"medicineName": "", "name": "ignored"})"), json(R"({})")};
    struct Case {
        QString name;
        bool inStock;
    };
    const Case cases[] = {{u"Paracetamol 500 mg tablets"_s, true},
                          {u"PARACETAMOL"_s, true},
                          {u"Brufen 400 mg"_s, true},
                          {u"Brufen"_s, false},
                          {u"   "_s, false},
                          {u"Ventolin"_s, false}};
    for (const Case &c : cases)
        EXPECT_EQ(isInPharmacyStock(c.name, stock), c.inStock) << qPrintable(c.name);
}

TEST(CatalogRecord, SelectionKeepsOrderStopsAtFiftyAndSkipsStockedEntries)
{
    Records rows;
    for (int i = 0; i < 60; ++i)
        rows << QJsonObject{
            {u"id"_s, u"e%1"_s.arg(i)},
            {u"name"_s, i % 10 == 0 ? u"Panadol %1"_s.arg(i) : u"Item %1"_s.arg(i)}};
    const Records stock = {json(R"({"medicineName": "panadol"})")};
    CatalogSelection selection;
    ASSERT_TRUE(selection.add(rows[5]));
    selection.addUnavailable(rows, stock);
    EXPECT_EQ(selection.size(), kMaxBatch);
    EXPECT_EQ(selection.records().first().value(u"id"_s).toString(), u"e5"_s);
    EXPECT_FALSE(selection.contains(u"e10"_s)); // in stock
    EXPECT_FALSE(selection.add(rows[59]));      // full
    EXPECT_TRUE(selection.add(rows[5]));        // already there
    selection.remove(u"e5"_s);
    EXPECT_EQ(selection.size(), kMaxBatch - 1);
    EXPECT_NE(selection.records().first().value(u"id"_s).toString(), u"e5"_s);
}

TEST(BatchImport, EntriesStartFromTheRecordsPriceOrTheDefaultAndPreferThePhotoUnderReview)
{
    const QMap<QString, QString> photos = {{u"c1"_s, u"https://review/1.jpg"_s}};
    struct Case {
        const char *record;
        QString price;
        QString photo;
    };
    const Case cases[] = {
        {R"({"id": "c1", "sellingPrice": 12.5, "imageUrl": "https://own.jpg"})", u"12.5"_s,
         u"https://review/1.jpg"_s},
        {R"({"id": "c2", "price": "7.25", "image": " https://img.png "})", u"7.25"_s,
         u"https://img.png"_s},
        {R"({"id": "c3", "sellingPrice": 0})", u"10"_s, {}},
        {R"({"id": "c4", "sellingPrice": "abc", "imageUrl": "  "})", u"10"_s, {}},
        {R"({"id": "c5"})", u"10"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.record);
        const BatchEntry e = makeBatchEntry(json(c.record), photos, u"10"_s, u"3"_s);
        EXPECT_EQ(e.price, c.price);
        EXPECT_EQ(e.quantity, u"3"_s);
        EXPECT_EQ(e.photo, c.photo);
    }
}

TEST(BatchImport, ApplyToAllOverwritesOnlyWithReadableDefaults)
{
    QList<BatchEntry> entries = {
        makeBatchEntry(json(R"({"id": "a", "sellingPrice": 12.5})"), {}, u"10"_s, u"10"_s),
        makeBatchEntry(json(R"({"id": "b"})"), {}, u"10"_s, u"10"_s)};
    applyDefaultsToAll(entries, u" 7 "_s, u"0"_s);
    EXPECT_EQ(entries[0].price, u"7"_s);
    EXPECT_EQ(entries[1].price, u"7"_s);
    EXPECT_EQ(entries[0].quantity, u"0"_s);
    applyDefaultsToAll(entries, u"0"_s, u"-1"_s);
    EXPECT_EQ(entries[0].price, u"7"_s);
    EXPECT_EQ(entries[0].quantity, u"0"_s);
    applyDefaultsToAll(entries, u"abc"_s, u"4"_s);
    EXPECT_EQ(entries[1].price, u"7"_s);
    EXPECT_EQ(entries[1].quantity, u"4"_s);
}

TEST(BatchImport, ABadPriceOrQuantityNamesTheFirstLineAndBuildsNothing)
{
    struct Case {
        QString price;
        QString quantity;
        bool ok;
    };
    const Case cases[] = {
        {u"12.5"_s, u"0"_s, true},
        {u" 3 "_s, u" 2 "_s, true},
        {u"0"_s, u"1"_s, false},
        {u"-2"_s, u"1"_s, false},
        {u""_s, u"1"_s, false},
        {u"١٢"_s, u"1"_s, false},
        {u"1e3"_s, u"1"_s, false},
        {u"inf"_s, u"1"_s, false},
        {u"5"_s, u"-1"_s, false},
        {u"5"_s, u""_s, false},
        {u"5"_s, u"1.5"_s, false},
        {u"5"_s, u"٣"_s, false},
        {u"5"_s, u"99999999999999999999"_s, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.price + u" / "_s + c.quantity));
        BatchEntry good = makeBatchEntry(json(R"({"name": "Good"})"), {}, u"5"_s, u"1"_s);
        BatchEntry tested = makeBatchEntry(json(R"({"name": "Panadol"})"), {}, c.price, c.quantity);
        const auto result = batchItems({good, tested, tested});
        if (c.ok) {
            ASSERT_TRUE(std::holds_alternative<QJsonArray>(result));
            EXPECT_EQ(std::get<QJsonArray>(result).size(), 3);
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(result));
            EXPECT_EQ(std::get<QString>(result),
                      u"تأكد من إدخال سعر (> 0) وكمية (>= 0) صحيحة للصنف: Panadol"_s);
        }
    }
}

TEST(BatchImport, ItemsCarryOnlyNonEmptyFieldsKnownTypesAndThePhoto)
{
    const QJsonObject record =
        json(R"({"id": "c9", "name": " Ventolin ", "barcode": " ", "category": "أدوية",
        "strength": "100 mcg", "productType": "vitamins", "imageUrl": "https://own.jpg", "manufacturer": 12})");
    BatchEntry e = makeBatchEntry(record, {{u"c9"_s, u"https://review.jpg"_s}}, u"10"_s, u"4"_s);
    const QJsonObject item = std::get<QJsonArray>(batchItems({e})).first().toObject();
    EXPECT_EQ(item.value(u"medicineName"_s).toString(), u"Ventolin"_s);
    EXPECT_EQ(item.value(u"sellingPrice"_s).toDouble(), 10.0);
    EXPECT_EQ(item.value(u"stock"_s).toInteger(), 4);
    EXPECT_FALSE(item.contains(u"barcode"_s));
    EXPECT_FALSE(item.contains(u"productType"_s));
    EXPECT_EQ(item.value(u"manufacturer"_s).toString(), u"12"_s);
    EXPECT_EQ(item.value(u"imageUrl"_s).toString(), u"https://review.jpg"_s);
    e.record.insert(u"productType"_s, u"mother_baby"_s);
    EXPECT_EQ(
        std::get<QJsonArray>(batchItems({e})).first().toObject().value(u"productType"_s).toString(),
        u"mother_baby"_s);
}

TEST(BatchImport, ResultCountsDefaultToTheRecordsHandedOver)
{
    EXPECT_EQ(batchCounts(std::nullopt, 4), std::make_pair(4, 0));
    EXPECT_EQ(batchCounts(json(R"({"ok": true})"), 4), std::make_pair(4, 0));
    EXPECT_EQ(batchCounts(json(R"({"added": 2, "skipped": 1})"), 4), std::make_pair(2, 1));
    EXPECT_EQ(batchResultText(2, 1), u"تمت إضافة صنفين إلى المخزون (تم تخطي مكرر واحد)."_s);
    EXPECT_EQ(batchResultText(3, 0), u"تمت إضافة 3 أصناف إلى المخزون بنجاح."_s);
}

TEST(LibraryTexts, CountLineFollowsTheSource)
{
    EXPECT_EQ(
        libraryCountLine(u"unified"_s, json(R"({"count": 120})"), 25, true),
        u"دليل الأسماء: 120 نتيجة • RxNorm / NLM ودليل الموقع. راجع الشكل والتركيز والتوفر المحلي."_s);
    EXPECT_EQ(libraryCountLine(u"unified"_s, {}, 25, false), QString());
    EXPECT_EQ(libraryCountLine(u"medicines"_s, {}, 25, true), QString());
    EXPECT_EQ(
        libraryCountLine(u"medicines"_s, {}, 25, false),
        u"مكتبة سلفارو والموقع المعتمدة: 25 صنفًا معروضًا. اختر أي دواء لإضافته مباشرة إلى مخزونك."_s);
    EXPECT_EQ(libraryCountLine(u"drugCatalog"_s, {}, 3, false),
              u"الدليل الدوائي (المواد العلمية والتركيزات): 3 مواد معروضة."_s);
    EXPECT_EQ(libraryEndpoint(u"unified"_s), u"catalog"_s);
    EXPECT_EQ(libraryEndpoint(u"drugCatalog"_s), u"library"_s);
}
