// The inventory record's readers and offer rule, the stock editor's checks and payload, and
// the thumbnail's address check and illustration rules.
#include "rules/inventory_record.h"
#include "rules/medicine_photo_rules.h"
#include "rules/stock_pricing.h"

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

const QDate kToday(2025, 6, 15);

} // namespace

TEST(InventoryRecord, ReadersApplyTheirFallbacks)
{
    const QJsonObject catalogue = json(R"({"name": "Panadol", "sellingPrice": 4.5})");
    EXPECT_EQ(itemName(catalogue), u"Panadol"_s);
    EXPECT_EQ(lowStockAlert(catalogue), 5);
    EXPECT_EQ(itemStock(catalogue), 0);
    EXPECT_EQ(productTypeOf(catalogue), u"medicine"_s);

    // Wrong types never break a reader.
    const QJsonObject odd =
        json(R"({"medicineName": 12, "price": "7.250", "stock": "9", "lowStockAlert": 2.5,
                                     "productType": "toys", "dosageForm": "syrup", "barcode": 6221})");
    EXPECT_EQ(itemName(odd), u"12"_s);
    EXPECT_EQ(itemStock(odd), 0);
    EXPECT_EQ(lowStockAlert(odd), 5);
    EXPECT_EQ(productTypeOf(odd), u"medicine"_s);
    EXPECT_EQ(itemDetails(odd), u"syrup • 6221"_s);
    EXPECT_EQ(itemNameOr(json("{}"), u"هذا الصنف"_s), u"هذا الصنف"_s);
    EXPECT_EQ(productTypeLabel(u"mother_baby"_s), u"رعاية الأم والطفل"_s);
}

// The one price rule of every screen: the selling price is "sellingPrice", else "price"; the
// offer is in force within its rule; the unit price is the offer while in force.
struct PricingCase {
    const char *name;
    const char *record;
    std::optional<double> selling;
    bool inForce;
    double unit;
};

class Pricing : public ::testing::TestWithParam<PricingCase>
{
};

TEST_P(Pricing, SellingPriceOfferAndUnitPrice)
{
    const PricingCase &c = GetParam();
    const QJsonObject item = json(c.record);
    EXPECT_EQ(StockPricing::sellingPrice(item), c.selling);
    const StockPricing pricing(item, kToday);
    EXPECT_EQ(pricing.offerInForce(), c.inForce);
    EXPECT_DOUBLE_EQ(pricing.unitPrice(), c.unit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pricing,
    ::testing::Values(
        // Which key: the one the editor writes and the back end checks offers against.
        PricingCase{"SellingPriceOnly", R"({"sellingPrice": 4.5})", 4.5, false, 4.5},
        PricingCase{"PriceOnly", R"({"price": 4.5})", 4.5, false, 4.5},
        PricingCase{"BothSellingPriceWins", R"({"sellingPrice": 6, "price": 5})", 6, false, 6},
        PricingCase{"NullSellingPriceReadsPrice", R"({"sellingPrice": null, "price": 5})", 5,
                    false, 5},
        PricingCase{"PriceAsText", R"({"price": "7.250"})", 7.25, false, 7.25},
        PricingCase{"PriceUnreadable", R"({"price": "abc"})", std::nullopt, false, 0},
        PricingCase{"NoPrice", R"({})", std::nullopt, false, 0},
        // The offer within its rule.
        PricingCase{
            "OfferEndsToday",
            R"({"hasOffer": true, "price": 10, "offerPrice": 8, "offerEndDate": "2025-06-15"})",
            10, true, 8},
        PricingCase{"OfferWithoutEnd",
                    R"({"hasOffer": true, "sellingPrice": 10, "offerPrice": 8, "offerEndDate": ""})",
                    10, true, 8},
        PricingCase{
            "OfferEndedYesterday",
            R"({"hasOffer": true, "price": 10, "offerPrice": 8, "offerEndDate": "2025-06-14"})",
            10, false, 10},
        PricingCase{"OfferNotBelowPrice", R"({"hasOffer": true, "price": 10, "offerPrice": 10})",
                    10, false, 10},
        PricingCase{"OfferAbovePrice", R"({"hasOffer": true, "price": 10, "offerPrice": 12})", 10,
                    false, 10},
        PricingCase{"OfferZero", R"({"hasOffer": true, "price": 10, "offerPrice": 0})", 10, false,
                    10},
        PricingCase{"OfferAsText", R"({"hasOffer": true, "price": 10, "offerPrice": "8"})", 10,
                    false, 10},
        PricingCase{"OfferBelowTextPrice", R"({"hasOffer": true, "price": "10", "offerPrice": 8})",
                    10, true, 8},
        PricingCase{"OfferWithoutPrice", R"({"hasOffer": true, "offerPrice": 8})", std::nullopt,
                    false, 0},
        PricingCase{"OfferAgainstSellingPrice",
                    R"({"hasOffer": true, "sellingPrice": 9, "price": 7, "offerPrice": 8})", 9,
                    true, 8},
        PricingCase{"ItemExpired",
                    R"({"hasOffer": true, "price": 10, "offerPrice": 8, "expiryDate": "2025-06-01"})",
                    10, false, 10},
        PricingCase{"ItemExpiresToday",
                    R"({"hasOffer": true, "price": 10, "offerPrice": 8, "expiryDate": "2025-06-15"})",
                    10, true, 8},
        PricingCase{"SwitchAsText", R"({"hasOffer": "true", "price": 10, "offerPrice": 8})", 10,
                    false, 10}),
    [](const auto &info) { return std::string(info.param.name); });

struct CheckCase {
    const char *name;
    std::optional<QString> (*check)(const QString &);
    QString text;
    bool accepted;
};

class Check : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(Check, AcceptsOrGivesItsMessage)
{
    const CheckCase &c = GetParam();
    EXPECT_EQ(!c.check(c.text).has_value(), c.accepted) << qPrintable(c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Check,
    ::testing::Values(
        CheckCase{"NameTwoLetters", nameError, u" ab "_s, true},
        CheckCase{"NameOneLetter", nameError, u" a "_s, false},
        CheckCase{"StockArabicDigits", wholeQuantityError, u"١٢"_s, true},
        CheckCase{"StockZero", wholeQuantityError, u"0"_s, true},
        CheckCase{"StockEmpty", wholeQuantityError, u""_s, false},
        CheckCase{"StockFraction", wholeQuantityError, u"1.5"_s, false},
        CheckCase{"StockNegative", wholeQuantityError, u"-1"_s, false},
        CheckCase{"ThresholdWord", wholeThresholdError, u"five"_s, false},
        CheckCase{"PriceArabicSeparator", positivePriceError, u"٣٫٥"_s, true},
        CheckCase{"PriceZero", positivePriceError, u"0"_s, false},
        CheckCase{"PriceInfinite", positivePriceError, u"inf"_s, false},
        CheckCase{"NonnegativeEmpty", nonnegative, u""_s, true},
        CheckCase{"NonnegativeZero", nonnegative, u"0"_s, true},
        CheckCase{"NonnegativeNegative", nonnegative, u"-0.5"_s, false},
        CheckCase{"NonnegativeWord", nonnegative, u"abc"_s, false},
        CheckCase{"DateLeapDay", dateError, u"2024-02-29"_s, true},
        CheckCase{"DateNoLeapDay", dateError, u"2023-02-29"_s, false},
        CheckCase{"DateShort", dateError, u"2024-2-9"_s, false},
        CheckCase{"DateMonth13", dateError, u"2025-13-01"_s, false},
        CheckCase{"DateFeb30", dateError, u"2025-02-30"_s, false},
        CheckCase{"DateEmpty", dateError, u"  "_s, true},
        CheckCase{"DateArabicDigits", dateError, u"٢٠٢٥-٠١-٠٥"_s, true},
        CheckCase{"AddressHttps", addressError, u"https://cdn.example.com/p.jpg"_s, true},
        CheckCase{"AddressHttp", addressError, u"http://cdn.example.com/p.jpg"_s, false},
        CheckCase{"AddressUser", addressError, u"https://me@cdn.example.com/p.jpg"_s, false},
        CheckCase{"AddressNoHost", addressError, u"https:///p.jpg"_s, false},
        CheckCase{"AddressEmpty", addressError, u""_s, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StockEditorRules, OfferPriceMustBeBelowThePrice)
{
    EXPECT_FALSE(offerPriceError(u"8"_s, u"10"_s));
    EXPECT_EQ(offerPriceError(u"10"_s, u"10"_s), u"أقل من السعر الأصلي وأكبر من صفر"_s);
    EXPECT_TRUE(offerPriceError(u"5"_s, u""_s));
    EXPECT_TRUE(offerPriceError(u"0"_s, u"10"_s));
}

TEST(StockEditorRules, InitialFieldsReadTheFallbacks)
{
    const EditorFields fields = editorInitialFields(
        json(R"({"name": "Brufen", "sellingPrice": 3, "salesRate": 1.5, "extra": 1})"));
    EXPECT_EQ(fields.value(u"medicineName"_s), u"Brufen"_s);
    EXPECT_EQ(fields.value(u"price"_s), u"3"_s);
    EXPECT_EQ(fields.value(u"dailySalesRate"_s), u"1.5"_s);
    EXPECT_EQ(fields.value(u"stock"_s), u"0"_s);
    EXPECT_EQ(fields.value(u"lowStockAlert"_s), u"5"_s);
    EXPECT_EQ(fields.size(), editorKeys().size());
    EXPECT_EQ(editorInitialType(json(R"({"productType": "cosmetics"})")), u"cosmetics"_s);
}

TEST(StockEditorRules, ErrorsCheckTheOfferOnlyWhileItIsOn)
{
    EditorFields fields = editorInitialFields({});
    fields[u"medicineName"_s] = u"Panadol"_s;
    fields[u"price"_s] = u"5"_s;
    fields[u"offerPrice"_s] = u"9"_s;
    fields[u"offerEndDate"_s] = u"soon"_s;
    EXPECT_TRUE(editorErrors(fields, false).isEmpty());
    const auto errors = editorErrors(fields, true);
    EXPECT_EQ(errors.keys(), (QStringList{u"offerEndDate"_s, u"offerPrice"_s}));
    fields[u"medicineName"_s] = u"P"_s;
    fields[u"stock"_s] = u""_s;
    EXPECT_EQ(editorErrors(fields, false).value(u"medicineName"_s), u"أدخل اسمًا صحيحًا"_s);
    EXPECT_EQ(editorErrors(fields, false).value(u"stock"_s), u"كمية صحيحة غير سالبة"_s);
}

TEST(StockEditorRules, PayloadOfAddAndEdit)
{
    EditorFields fields = editorInitialFields({});
    fields[u"medicineName"_s] = u" Panadol "_s;
    fields[u"stock"_s] = u"١٢"_s;
    fields[u"price"_s] = u"4٫5"_s;
    fields[u"category"_s] = u" "_s;
    fields[u"offerLabel"_s] = u"خصم"_s;
    fields[u"batchNumber"_s] = u" B١ "_s;
    const QJsonObject added = stockPayload(fields, u"cosmetics"_s, false, std::nullopt);
    EXPECT_EQ(added.value(u"medicineName"_s), u"Panadol"_s);
    EXPECT_EQ(added.value(u"stock"_s), 12);
    EXPECT_EQ(added.value(u"sellingPrice"_s), 4.5);
    EXPECT_EQ(added.value(u"category"_s), u"الكوزماتيك والعناية بالبشرة"_s);
    EXPECT_TRUE(added.value(u"dailySalesRate"_s).isNull());
    EXPECT_TRUE(added.contains(u"dailySalesRate"_s));
    EXPECT_FALSE(added.contains(u"offerPrice"_s));
    EXPECT_EQ(added.value(u"offerLabel"_s), u"خصم"_s);
    EXPECT_EQ(added.value(u"batchNumber"_s), u"B١"_s); // texts are sent as typed
    EXPECT_FALSE(added.contains(u"costPrice"_s));
    EXPECT_FALSE(added.contains(u"inventoryId"_s));
    EXPECT_FALSE(added.contains(u"expectedUpdateVersion"_s));

    fields[u"dailySalesRate"_s] = u"0"_s;
    fields[u"costPrice"_s] = u"2"_s;
    fields[u"offerPrice"_s] = u"4"_s;
    const QJsonObject edited =
        stockPayload(fields, u"medicine"_s, true, json(R"({"id": "inv1", "updateVersion": "v7"})"));
    EXPECT_EQ(edited.value(u"dailySalesRate"_s), 0);
    EXPECT_EQ(edited.value(u"costPrice"_s), 2);
    EXPECT_EQ(edited.value(u"offerPrice"_s), 4);
    EXPECT_EQ(edited.value(u"inventoryId"_s), u"inv1"_s);
    EXPECT_EQ(edited.value(u"expectedUpdateVersion"_s), u"v7"_s);
    const QJsonObject unversioned =
        stockPayload(fields, u"medicine"_s, true, json(R"({"id": "inv1"})"));
    EXPECT_TRUE(unversioned.contains(u"expectedUpdateVersion"_s));
    EXPECT_TRUE(unversioned.value(u"expectedUpdateVersion"_s).isNull());
}

TEST(StockEditorRules, IdentifiedByBarcodeOrTheFourPackDetails)
{
    EditorFields fields = editorInitialFields({});
    fields[u"medicineName"_s] = u"P"_s;
    fields[u"barcode"_s] = u"622"_s;
    EXPECT_FALSE(isIdentified(sharedImageQuery(fields, u"medicine"_s)));
    fields[u"medicineName"_s] = u"Pa"_s;
    EXPECT_TRUE(isIdentified(sharedImageQuery(fields, u"medicine"_s)));
    fields[u"barcode"_s] = u" "_s;
    fields[u"strength"_s] = u"500mg"_s;
    fields[u"dosageForm"_s] = u"tablets"_s;
    fields[u"packSize"_s] = u"24"_s;
    EXPECT_FALSE(isIdentified(sharedImageQuery(fields, u"medicine"_s)));
    fields[u"manufacturer"_s] = u"GSK"_s;
    EXPECT_TRUE(isIdentified(sharedImageQuery(fields, u"medicine"_s)));
}

TEST(LibraryStatus, EditorAndPhotoActionsWordTheirOutcomes)
{
    EXPECT_EQ(editorShareStatusText(u"already_available"_s),
              u"توجد صورة معتمدة لهذا المنتج بالفعل."_s);
    EXPECT_EQ(photoProposalStatusText(u"already_available"_s),
              u"توجد صورة معتمدة لهذا الدواء بالفعل."_s);
    EXPECT_EQ(photoProposalStatusText(u"already_submitted"_s),
              u"تم إرسال هذه الصورة للمراجعة مسبقًا."_s);
    EXPECT_EQ(editorShareStatusText(u"already_submitted"_s),
              u"تم تسجيل الصورة للمراجعة؛ تصبح مشتركة بعد اعتماد المدير."_s);
    EXPECT_EQ(photoProposalStatusText(u"pending_review"_s),
              u"تم إرسال الصورة للمراجعة لاعتمادها في مكتبة سلفارو المشتركة."_s);
}

TEST(InventoryReads, RowsSkipWhatIsNotARecord)
{
    EXPECT_EQ(replyRows(json(R"({"rows": [{"id": "a"}, 3, null, {"id": "b"}]})")).size(), 2);
    EXPECT_TRUE(replyRows(json(R"({"rows": "none"})")).isEmpty());
}

// ---- the thumbnail ----

struct AddressCase {
    const char *name;
    QString address;
    bool fetched;
};

class PhotoAddress : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(PhotoAddress, OnlyTokenedStorageAddressesAreFetched)
{
    EXPECT_EQ(isValidStoragePhotoUrl(GetParam().address, u"storage.example.test"_s),
              GetParam().fetched);
}

namespace {
QString padded(int length)
{
    const QString head = u"https://storage.example.test/v0/b/bk/o/"_s;
    const QString tail = u"?alt=media&token=t1"_s;
    return head + QString(length - head.size() - tail.size(), u'a') + tail;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, PhotoAddress,
    ::testing::Values(
        AddressCase{"Tokened",
                    u"https://storage.example.test/v0/b/bk/o/p%2Fa.jpg?alt=media&token=abc"_s,
                    true},
        AddressCase{"WithPort",
                    u"https://storage.example.test:8443/v0/b/bk/o/a.jpg?alt=media&token=abc"_s,
                    true},
        AddressCase{"Exactly2048", padded(2048), true},
        AddressCase{"Length2049", padded(2049), false},
        AddressCase{"Length3000", padded(3000), false},
        AddressCase{"NoToken", u"https://storage.example.test/v0/b/bk/o/a.jpg?alt=media"_s, false},
        AddressCase{"EmptyToken",
                    u"https://storage.example.test/v0/b/bk/o/a.jpg?alt=media&token="_s, false},
        AddressCase{"NotMedia", u"https://storage.example.test/v0/b/bk/o/a.jpg?token=abc"_s, false},
        AddressCase{"OtherHost", u"https://evil.example.test/v0/b/bk/o/a.jpg?alt=media&token=abc"_s,
                    false},
        AddressCase{"HostSuffix",
                    u"https://storage.example.test.evil.test/a.jpg?alt=media&token=abc"_s, false},
        AddressCase{"PlainHttp", u"http://storage.example.test/a.jpg?alt=media&token=abc"_s, false},
        AddressCase{"Empty", u""_s, false}),
    [](const auto &info) { return std::string(info.param.name); });

struct AssetCase {
    const char *name;
    const char *record;
    const char *asset;
};

class MedicineAsset : public ::testing::TestWithParam<AssetCase>
{
};

TEST_P(MedicineAsset, FirstMatchingRuleWins)
{
    EXPECT_EQ(medicineAssetName(json(GetParam().record)), QString::fromLatin1(GetParam().asset));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MedicineAsset,
    ::testing::Values(
        AssetCase{"Inhaler", R"({"medicineName": "Salbutamol inhaler"})", "cat_drops.webp"},
        AssetCase{"Capsules", R"({"medicineName": "Amoxicillin 500 capsules"})", "cat_pills.webp"},
        AssetCase{"NoForm", R"({"medicineName": "Vitamin D3"})", "cat_general.webp"},
        AssetCase{"ArabicSyrup", R"({"name": "بروفين", "dosageForm": "شراب"})", "cat_syrup.webp"},
        AssetCase{"GelAtStart", R"({"medicineName": "جل للمفاصل"})", "cat_cream.webp"},
        AssetCase{"CoughSyrupDrops", R"({"medicineName": "cough syrup drops"})", "cat_drops.webp"},
        AssetCase{"ChewableTabletCream", R"({"medicineName": "chewable tablet cream"})",
                  "cat_cream.webp"},
        AssetCase{"BrandName", R"({"brandName": "Voltaren Emulgel"})", "cat_cream.webp"},
        AssetCase{"Suppository", R"({"medicineName": "Paracetamol Suppositories"})",
                  "cat_suppository.webp"},
        AssetCase{"Vial", R"({"medicineName": "Ceftriaxone", "dosageForm": "vial"})",
                  "cat_injection.webp"},
        AssetCase{"ByCategory", R"({"medicineName": "X", "category": "حليب أطفال"})",
                  "cat_equipment.webp"},
        AssetCase{
            "DefaultCategoryIsNoEquipment",
            R"({"medicineName": "Losec", "dosageForm": "كبسولات", "category": "أدوية ومستلزمات"})",
            "cat_pills.webp"},
        AssetCase{"WrongTypes", R"({"medicineName": 5, "dosageForm": ["tablet"]})",
                  "cat_general.webp"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MedicineThumbnailRules, ApprovalDecodeSizeAndTooltip)
{
    EXPECT_TRUE(isApprovedSharedPhoto(json(R"({"imageSource": "shared"})")));
    EXPECT_TRUE(isApprovedSharedPhoto(
        json(R"({"imageUrl": "https://h/o/product_images_v2%2Fcatalog%2Fx.png"})")));
    EXPECT_FALSE(isApprovedSharedPhoto(
        json(R"({"imageUrl": "https://h/o/product_images_v2%2Fpharmacies%2Fx.png"})")));
    EXPECT_EQ(thumbnailDecodeSize(42), 84);
    EXPECT_EQ(thumbnailDecodeSize(10), 48);
    EXPECT_EQ(thumbnailDecodeSize(200), 256);
    EXPECT_EQ(thumbnailTooltip(false, true), u"أيقونة توضيحية للشكل الدوائي"_s);
    EXPECT_EQ(thumbnailTooltip(true, true), u"صورة معتمدة من المكتبة المشتركة"_s);
    EXPECT_EQ(thumbnailTooltip(true, false), u"صورة عبوة مرفوعة للمنتج"_s);
}

// A stored photo is named by its file, never by its address or token.
TEST(PhotoAddressName, AStoredPhotoIsNamedByItsFile)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {u"https://storage.example.test/v0/b/bk/o/product_images_v2%2Fph-1%2Fpack%20front.jpg?alt=media&token=t1"_s,
         u"pack front.jpg"_s},
        {u"https://storage.example.test/v0/b/bk/o/product_images_v2%2Fcatalog%2Fpanadol.webp?alt=media&token=t2"_s,
         u"panadol.webp"_s},
        {u"https://storage.example.test/v0/b/bk/o/loose.png?alt=media&token=t3"_s, u"loose.png"_s},
        {u"https://storage.example.test/v0/b/bk/o/product_images_v2%2Fa.jpg?alt=media"_s, u""_s},
        {u"https://cdn.example.com/mine.jpg"_s, u""_s},
        {u"http://storage.example.test/v0/b/bk/o/a.jpg?token=t4"_s, u""_s},
        {u""_s, u""_s},
    };
    for (const auto &[address, name] : cases)
        EXPECT_EQ(storedPhotoFileName(address), name) << address.toStdString();
}
