// The quote's and the order actions' widget-free rules, and what the printed documents say.
#include "rules/order_action_rules.h"
#include "rules/printed_documents.h"
#include "rules/quote_rules.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace selvaro;
using namespace selvaro::desk;
using namespace Qt::Literals::StringLiterals;

namespace {

const QDate kToday(2025, 1, 31);

QJsonObject stock(const QString &name, double price, QJsonObject extra = {})
{
    extra.insert(u"id"_s, QString(u"inv-"_s + name));
    extra.insert(u"medicineName"_s, name);
    extra.insert(u"sellingPrice"_s, price);
    return extra;
}

} // namespace

TEST(QuoteRules, SeedsComeFromTheLinesOrTheReadableAnalysis)
{
    const QJsonObject withLines{
        {u"items"_s,
         QJsonArray{QJsonObject{{u"name"_s, u"A"_s}, {u"quantity"_s, 2}, {u"price"_s, 3.5}},
                    QJsonObject{{u"medicineName"_s, u"B"_s}}}}};
    const auto lines = openingQuoteLines(withLines, {}, kToday);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], (QuoteLine{u"A"_s, u"2"_s, u"3.5"_s, std::nullopt}));
    EXPECT_EQ(lines[1], (QuoteLine{u"B"_s, u"1"_s, {}, std::nullopt}));

    QJsonObject analysis{
        {u"status"_s, u"needs_review"_s},
        {u"items"_s, QJsonArray{QJsonObject{{u"name"_s, u"Amoxil"_s}, {u"strength"_s, u"500mg"_s}},
                                QJsonObject{{u"name"_s, u"  "_s}}, u"not an object"_s,
                                QJsonObject{{u"name"_s, u"Panadol"_s}, {u"strength"_s, u" "_s}}}}};
    const QJsonObject prescription{{u"items"_s, QJsonArray{}}, {u"prescriptionAi"_s, analysis}};
    const auto seeded = openingQuoteLines(prescription, {}, kToday);
    ASSERT_EQ(seeded.size(), 2);
    EXPECT_EQ(seeded[0], (QuoteLine{u"Amoxil 500mg"_s, u"1"_s, {}, std::nullopt}));
    EXPECT_EQ(seeded[1].name, u"Panadol"_s);
    for (const char *status : {"unreadable", "not_medical"}) {
        analysis[u"status"_s] = QString::fromLatin1(status);
        EXPECT_TRUE(quoteSeeds({{u"prescriptionAi"_s, analysis}}).isEmpty()) << status;
    }
    // Malformed items: what can be read still opens.
    EXPECT_TRUE(quoteSeeds({{u"items"_s, u"broken"_s}}).isEmpty());
}

TEST(QuoteRules, OneActiveStockMatchLinksAndPricesTheLine)
{
    const QJsonObject order{
        {u"items"_s, QJsonArray{QJsonObject{{u"name"_s, u"  panadol "_s}, {u"quantity"_s, 1}},
                                QJsonObject{{u"name"_s, u"Brufen"_s}, {u"price"_s, 9}}}}};
    const QList<QJsonObject> inventory{stock(u"Panadol"_s, 7.25), stock(u"brufen"_s, 5),
                                       stock(u"Brufen"_s, 6, {{u"isActive"_s, true}}),
                                       stock(u"PANADOL"_s, 8, {{u"isActive"_s, false}})};
    const auto lines = openingQuoteLines(order, inventory, kToday);
    EXPECT_EQ(lines[0].stockLink, u"inv-Panadol"_s);
    EXPECT_EQ(lines[0].price, u"7.25"_s);
    EXPECT_FALSE(lines[1].stockLink); // two matches stay unlinked
    EXPECT_EQ(lines[1].price, u"9"_s);
}

// A line linked to stock keeps the strength the pharmacist read, unless the item says its own.
TEST(QuoteRules, LinkedLinesKeepTheirStrength)
{
    const QJsonObject plain{{"medicineName", "Nexium Plus"}};
    const QJsonObject withStrength{{"medicineName", "Nexium"}, {"strength", "40 mg"}};
    const QJsonObject namedWithIt{{"medicineName", "Amoxil 500mg"}, {"strength", "500 mg"}};
    struct Case {
        const char *line;
        QJsonObject item;
        QString strength, bare, linked;
    };
    const QList<Case> cases{
        {"Nexium Plus 20 mg", plain, u"20 mg"_s, u"Nexium Plus"_s, u"Nexium Plus 20 mg"_s},
        {"Nexium Plus 20mg", withStrength, u"20mg"_s, u"Nexium Plus"_s, u"Nexium 40 mg"_s},
        {"Amoxil 500 MG", namedWithIt, u"500 MG"_s, u"Amoxil"_s, u"Amoxil 500mg"_s},
        {"شراب 5mg/5ml للأطفال", plain, u"5mg/5ml"_s, u"شراب للأطفال"_s, u"Nexium Plus 5mg/5ml"_s},
        {"بانادول ٥٠٠ ملغ", plain, u"500 ملغ"_s, u"بانادول"_s, u"Nexium Plus 500 ملغ"_s},
        {"Panadol Extra", plain, {}, u"Panadol Extra"_s, u"Nexium Plus"_s},
        {"Vitamin B12", plain, {}, u"Vitamin B12"_s, u"Nexium Plus"_s}, // no unit: no strength
    };
    for (const Case &c : cases) {
        const QString line = QString::fromUtf8(c.line);
        EXPECT_EQ(lineStrength(line), c.strength) << c.line;
        EXPECT_EQ(nameWithoutStrength(line), c.bare) << c.line;
        EXPECT_EQ(linkedLineName(line, c.item), c.linked) << c.line;
    }
}

TEST(QuoteRules, AStockChoiceShowsWhatThePharmacistChoosesBy)
{
    const QJsonObject item{{"medicineName", "Nexium"},   {"strength", "40 mg"},
                           {"dosageForm", "أقراص"},      {"packSize", "14 قرص"},
                           {"expiryDate", "2027-03-31"}, {"stock", 12},
                           {"sellingPrice", 8.5}};
    const StockChoiceView view = stockChoiceView(item, kToday);
    EXPECT_EQ(view.title, u"Nexium 40 mg"_s);
    EXPECT_EQ(view.details, u"أقراص • 14 قرص • ينتهي \u20662027/03/31\u2069"_s);
    EXPECT_EQ(view.stockAndPrice, u"المتاح: 12 • 8.500 د.ل"_s);
    const StockChoiceView bare = stockChoiceView(QJsonObject{{"name", "X"}, {"stock", 0}}, kToday);
    EXPECT_EQ(bare.title, u"X"_s);
    EXPECT_TRUE(bare.details.isEmpty());
}

TEST(QuoteRules, FieldsPassThroughDigitsBeforeTheirChecks)
{
    struct Case {
        const char *text;
        std::optional<qint64> quantity;
        std::optional<double> price;
    } cases[] = {
        {"٣", 3, 3.0},
        {"۰۴", 4, 4.0},
        {"١٢٫٥", std::nullopt, 12.5},
        {"0", std::nullopt, std::nullopt},
        {"1.5", std::nullopt, 1.5},
        {" 3", std::nullopt, std::nullopt},
        {"-2", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(quoteQuantity(text), c.quantity) << c.text;
        EXPECT_EQ(quotePrice(text), c.price) << c.text;
    }
    const auto payload = quotePayload(
        u"o1"_s, {{u" A "_s, u"٣"_s, u"١٢٫٥"_s, u"inv"_s}, {u"B"_s, u"1"_s, u"2"_s, std::nullopt}});
    ASSERT_TRUE(payload);
    const QJsonArray items = payload->value(u"items"_s).toArray();
    EXPECT_EQ(items[0].toObject(), (QJsonObject{{u"name"_s, u"A"_s},
                                                {u"quantity"_s, 3},
                                                {u"price"_s, 12.5},
                                                {u"inventoryId"_s, u"inv"_s}}));
    EXPECT_TRUE(items[1][u"inventoryId"_s].isNull());
    EXPECT_FALSE(quotePayload(u"o1"_s, {}));
    EXPECT_EQ(checkQuoteLine({u" "_s, u"0"_s, u"x"_s, {}}).name, kEnterNameMessage);
}

TEST(OrderActionRules, CodesAndReturnQuantities)
{
    EXPECT_EQ(codeOf(u"١٢٣٤"_s, 4), u"1234"_s);
    for (const QString &bad : {u"123"_s, u"12345"_s, u" 1234"_s, u"12a4"_s, u"١٢٣"_s})
        EXPECT_FALSE(codeOf(bad, 4)) << qPrintable(bad);
    EXPECT_EQ(codeOf(u"۱۲۳۴۵۶"_s, 6), u"123456"_s);
    EXPECT_FALSE(codeOf(u"12345"_s, 6));

    const QJsonObject fresh{
        {u"items"_s,
         QJsonArray{QJsonObject{{u"lineId"_s, u"L1"_s}, {u"name"_s, u"A"_s}, {u"quantity"_s, 3}},
                    QJsonObject{{u"lineId"_s, 2}, {u"name"_s, u"B"_s}, {u"quantity"_s, 2}},
                    u"junk"_s, QJsonObject{{u"name"_s, u"no id"_s}, {u"quantity"_s, 5}}}},
        {u"settlement"_s, QJsonObject{{u"returnedQuantities"_s, QJsonObject{{u"L1"_s, 1}}}}}};
    const auto lines = returnLines(fresh);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].remaining, 2);
    EXPECT_EQ(lines[1].lineId, u"2"_s);
    EXPECT_EQ(lines[1].remaining, 2);
    EXPECT_EQ(lines[2].remaining, 0);
    EXPECT_EQ(returnQuantity(u"٢"_s, 2), 2);
    EXPECT_FALSE(returnQuantity(u"3"_s, 2));
    EXPECT_EQ(returnMode(fresh), ReturnMode::create);
    EXPECT_EQ(returnMode({{u"activeReturnRequest"_s, QJsonObject{{u"status"_s, u"pending"_s}}}}),
              ReturnMode::review);
    EXPECT_EQ(returnMode({{u"activeReturnRequest"_s, QJsonObject{{u"status"_s, u"approved"_s}}}}),
              ReturnMode::refund);
    EXPECT_EQ(returnMode({{u"activeReturnRequest"_s, QJsonObject{{u"status"_s, u"rejected"_s}}}}),
              ReturnMode::showOnly);
    EXPECT_TRUE(cancelReasonValid(u"abc"_s));
    EXPECT_FALSE(cancelReasonValid(u" ab "_s));
    EXPECT_FALSE(reportDetailsValid(u"  123456789  "_s));
}

namespace {

QStringList texts(const commerce::PrintedDocument &doc)
{
    QStringList out;
    for (const auto &b : doc.blocks) {
        if (b.kind == commerce::DocumentBlock::Kind::text)
            out.append(b.text);
    }
    return out;
}

} // namespace

TEST(PrintedDocuments, ReceiptLinesAndReturns)
{
    QJsonObject order{{u"id"_s, u"ord-7d41c9"_s},
                      {u"paymentChannel"_s, u"voucher"_s},
                      {u"totalPrice"_s, u"12.5"_s},
                      {u"completedAt"_s, u"2027-01-02T08:52:10Z"_s},
                      {u"items"_s, QJsonArray{QJsonObject{{u"medicineName"_s, u"A"_s},
                                                          {u"quantity"_s, 2},
                                                          {u"price"_s, u"3.5"_s}},
                                              QJsonObject{{u"name"_s, u"B"_s},
                                                          {u"quantity"_s, u"3"_s},
                                                          {u"price"_s, 38.5}}}}};
    const commerce::ReceiptPharmacy shifa{u"صيدلية الشفاء"_s, u" شارع عمر المختار "_s,
                                          u"+218 91 234 5678"_s};
    auto doc = commerce::receiptDocument(order, shifa);
    EXPECT_TRUE(doc.fitsRoll);
    QStringList lines = texts(doc);
    const auto ltr = [](const QString &t) -> QString { return u'\u2066' + t + u'\u2069'; };
    for (const QString &line :
         QStringList{u"صيدلية الشفاء"_s, u"شارع عمر المختار"_s, u"الهاتف: "_s + ltr(u"+218 91 234 5678"_s),
          u"رقم الإيصال: "_s + ltr(u"#7D41C9"_s),
          u"الطلب: "_s + ltr(u"ord-7d41c9"_s), u"رمز الطلب: "_s + ltr(u"#7D41C9"_s),
          // Libya time, whatever the computer's zone: 08:52 UTC is 10:52 in Tripoli.
          u"تاريخ التسليم: "_s + ltr(u"2027/01/02 10:52"_s) + u" بتوقيت ليبيا"_s,
          u"وسيلة الدفع: "_s, u"المريض: "_s, u"الإجمالي: 12.500 د.ل"_s})
        EXPECT_TRUE(lines.contains(line)) << qPrintable(line) << "\n" << qPrintable(lines.join(u'\n'));
    EXPECT_FALSE(lines.join(u'|').contains(u"مرتجعات"_s));
    const auto table = std::find_if(doc.blocks.begin(), doc.blocks.end(), [](const auto &b) {
        return b.kind == commerce::DocumentBlock::Kind::table;
    });
    ASSERT_NE(table, doc.blocks.end());
    EXPECT_EQ(table->headers, (QStringList{u"الصنف"_s, u"الكمية"_s, u"سعر الوحدة"_s, u"المجموع"_s}));
    EXPECT_EQ(table->rows.value(0), (QStringList{u"A"_s, u"2"_s, u"3.500 د.ل"_s, u"7.000 د.ل"_s}));
    EXPECT_EQ(table->rows.value(1),
              (QStringList{u"B"_s, u"3"_s, u"38.500 د.ل"_s, u"115.500 د.ل"_s}));

    // The back end's own receipt number wins; no total states the sum of the lines; returns.
    order[u"receiptNumber"_s] = u"R-2027-0042"_s;
    order.remove(u"totalPrice"_s);
    order.remove(u"completedAt"_s);
    order[u"returnedMillis"_s] = 2500;
    order[u"paymentChannel"_s] = u"bank_transfer"_s;
    lines = texts(commerce::receiptDocument(order, {}));
    for (const QString &line :
         QStringList{u"رقم الإيصال: "_s + ltr(u"R-2027-0042"_s), u"تاريخ التسليم: غير مسجل"_s,
          u"الإجمالي: 122.500 د.ل"_s, u"مرتجعات موثقة: 2.500 د.ل"_s, u"وسيلة الدفع: تحويل"_s})
        EXPECT_TRUE(lines.contains(line)) << qPrintable(line);
    EXPECT_FALSE(lines.join(u'|').contains(u"الهاتف"_s));
}

TEST(PrintedDocuments, ReportsSumsAndFallbacks)
{
    const QDateTime at(QDate(2025, 3, 5), QTime(10, 7, 1, 250), Qt::UTC);
    const auto inventory = commerce::inventoryReportDocument(
        {QJsonObject{{u"name"_s, u"X"_s}, {u"price"_s, 3}},
         QJsonObject{{u"medicineName"_s, u"Y"_s}, {u"sellingPrice"_s, u"18.5"_s}, {u"price"_s, 9}},
         QJsonObject{{u"name"_s, u"Z"_s}, {u"stock"_s, 2}}},
        u"صيدلية النور"_s, at, true);
    const QStringList lines = texts(inventory);
    EXPECT_EQ(lines[1], u"الصيدلية: صيدلية النور • \u20662025/03/05 12:07\u2069 بتوقيت ليبيا"_s);
    EXPECT_EQ(lines[2], u"تقرير جزئي بسبب حد السجلات، وليس إجماليًا نهائيًا."_s);
    const QList<QStringList> expectedRows = {
        {u"X"_s, {}, u"غير مسجلة"_s, u"3.000 د.ل"_s},
        {u"Y"_s, {}, u"غير مسجلة"_s, u"18.500 د.ل"_s},
        {u"Z"_s, u"2"_s, u"غير مسجلة"_s, {}},
    };
    EXPECT_EQ(inventory.blocks.last().rows, expectedRows);

    const QJsonObject sales{{u"totals"_s, QJsonObject{{u"count"_s, 4}, {u"grossMillis"_s, 12500}}},
                            {u"daily"_s, QJsonArray{QJsonObject{{u"date"_s, u"2025-03-04"_s},
                                                                {u"count"_s, 1},
                                                                {u"netReceiptsMillis"_s, 999}}}}};
    const auto report = commerce::salesReportDocument(sales, 30, u"ph"_s, at);
    const QStringList s = texts(report);
    EXPECT_TRUE(s.contains(u"قيمة الاستلامات: 12.500 د.ل"_s));
    EXPECT_TRUE(s.contains(u"العمولات المعكوسة: 0.000 د.ل"_s));
    EXPECT_FALSE(s.join(u'|').contains(u"تقرير جزئي"_s));
    EXPECT_EQ(report.blocks.last().rows.first(),
              (QStringList{u"2025/03/04"_s, u"1"_s, u"0.000"_s, u"0.000"_s, u"0.999"_s}));
}
