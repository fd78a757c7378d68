// Which loaded rows each commerce mode shows, the decisions a row offers, and the texts of
// demand and stock-insight rows.
#include "rules/commerce_rules.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace selvaro::commerce;
using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

TEST(CommerceRules, EachModeAndFilterShowsItsRows)
{
    struct Case {
        CommerceSection section;
        const char *filter;
        const char *row;
        bool shown;
    };
    const Case cases[] = {
        {CommerceSection::offers, "all", R"({"hasOffer": true})", true},
        {CommerceSection::offers, "all", R"({"hasOffer": "true", "offerActive": true})", false},
        {CommerceSection::offers, "active", R"({"offerActive": true})", true},
        {CommerceSection::offers, "active", R"({"hasOffer": true, "offerActive": false})", false},
        {CommerceSection::offers, "ended", R"({"hasOffer": true})", true},
        {CommerceSection::offers, "ended", R"({"hasOffer": true, "offerActive": true})", false},
        {CommerceSection::products, "all", R"({"productType": "cosmetics"})", true},
        {CommerceSection::products, "all", R"({"productType": "medicine"})", false},
        {CommerceSection::products, "mother_baby", R"({"productType": "mother_baby"})", true},
        {CommerceSection::products, "cosmetics", R"({"productType": "mother_baby"})", false},
        {CommerceSection::clearance, "all", R"({"duvo": {"risk_level": "SAFE"}})", false},
        {CommerceSection::clearance, "SAFE", R"({"duvo": {"risk_level": "SAFE"}})", false},
        {CommerceSection::clearance, "all", R"({"duvo": {"risk_level": "WARNING_SLOW_MOVING"}})",
         true},
        {CommerceSection::clearance, "CRITICAL_EXPIRE_RISK",
         R"({"duvo": {"risk_level": "WARNING_SLOW_MOVING"}})", false},
        {CommerceSection::clearance, "all", R"({"duvo": "broken"})", true},
        {CommerceSection::demand, "all", R"({})", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rowShown(c.section, QString::fromLatin1(c.filter), json(c.row)), c.shown)
            << int(c.section) << " " << c.filter << " " << c.row;
    }
}

TEST(CommerceRules, DecisionsFollowTheOfferAndTheRecommendation)
{
    struct Case {
        CommerceSection section;
        const char *row;
        QStringList decisions;
    };
    const Case cases[] = {
        {CommerceSection::offers,
         R"({"hasOffer": true, "duvo": {"recommended_action": "QUARANTINE_REVIEW"}})",
         {u"remove-offer"_s}},
        {CommerceSection::clearance,
         R"({"duvo": {"recommended_action": "QUARANTINE_REVIEW"}})",
         {u"quarantine"_s}},
        {CommerceSection::clearance,
         R"({"hasOffer": true, "duvo": {"recommended_action": "REP_INCENTIVE"}})",
         {u"remove-offer"_s, u"liquidation"_s}},
        {CommerceSection::clearance,
         R"({"duvo": {"recommended_action": "LIQUIDATION_BUNDLE"}})",
         {u"liquidation"_s}},
        {CommerceSection::clearance,
         R"({"duvo": {"recommended_action": "B2B_EXCHANGE"}})",
         {u"b2b"_s}},
        {CommerceSection::clearance, R"({"duvo": {"recommended_action": "MONITOR"}})", {}},
    };
    for (const Case &c : cases) {
        QStringList got;
        for (const DecisionButton &b : decisionButtons(c.section, json(c.row)))
            got << b.decision;
        EXPECT_EQ(got, c.decisions) << c.row;
    }
    const QJsonObject row = json(R"({"id": "i1", "updateVersion": "v3", "medicineName": "Panadol",
        "duvo": {"action_details": {"proposed_discount_pct": 25}}})");
    EXPECT_EQ(decisionText(u"liquidation"_s, row),
              u"اعتماد توصية DUVO لـPanadol؟ الخصم 25%. لا تتغير عمولة المنصة."_s);
    EXPECT_EQ(decisionTitle(u"quarantine"_s), u"عزل للمراجعة"_s);
    EXPECT_EQ(decisionTitle(u"b2b"_s), u"اعتماد قرار المخزون"_s);
    EXPECT_EQ(decisionBody(row, u"b2b"_s),
              json(R"({"inventoryId": "i1", "expectedUpdateVersion": "v3", "decision": "b2b"})"));
}

TEST(CommerceRules, ShortageReportsMatchWhateverTheLetterCase)
{
    const QStringList unavailable = {u"Panadol"_s, u"brufen"_s};
    EXPECT_TRUE(isReportedUnavailable(json(R"({"name": "Panadol"})"), unavailable));
    EXPECT_TRUE(isReportedUnavailable(json(R"({"name": "BRUFEN"})"), unavailable));
    EXPECT_FALSE(isReportedUnavailable(json(R"({"name": "Panadol Extra"})"), unavailable));
    EXPECT_EQ(demandLine(json(R"({"units": 12, "orders": 4})"), true),
              u"12 وحدةً • 4 طلبات • غير متوفر اليوم"_s);
    EXPECT_EQ(demandLine(json(R"({"units": 1, "orders": 2})"), false),
              u"وحدة واحدة • طلبان • لا يوجد بلاغ نقص"_s);
    EXPECT_EQ(demandLine(json(R"({"units": "2.5"})"), false),
              u"2.5 وحدة • لا طلبات • لا يوجد بلاغ نقص"_s);
    EXPECT_EQ(demandTitle(3, json(R"({"name": "Panadol"})")), u"3. Panadol"_s);
}

TEST(CommerceRules, InsightLinesFallBackWhereKeysAreMissing)
{
    const QJsonObject row =
        json(R"({"name": "Ventolin", "stock": 4, "price": 11.5, "hasOffer": true,
        "offerPrice": "9.5", "duvo": {"projected_unsold_units": 3, "capital_at_risk": 34.5}})");
    EXPECT_EQ(insightTitle(row), u"Ventolin"_s);
    EXPECT_EQ(insightStockLine(row), u" • المتاح 4 • 11.500 د.ل"_s);
    EXPECT_EQ(insightOfferLine(row), u"عرض • 9.500 د.ل • غير ساري • دون تاريخ نهاية"_s);
    EXPECT_EQ(insightDuvoLine(row),
              u"متبقي غير معروف • فائض متوقع 3 • قيمة معرضة 34.500 د.ل"_s);
    for (const auto &[days, left] : std::vector<std::pair<const char *, QString>>{
             {"2", u"متبقي يومين"_s}, {"9", u"متبقي 9 أيام"_s}, {"442", u"متبقي 442 يومًا"_s}}) {
        QJsonObject counted = row;
        counted[u"duvo"_s] = json((std::string(R"({"days_to_expiry": )") + days + "}").c_str());
        EXPECT_TRUE(insightDuvoLine(counted).startsWith(left + u" • "_s)) << days;
    }
    EXPECT_EQ(insightBundleLine(row), QString());
    EXPECT_EQ(
        noteLine(CommerceSection::demand, true),
        u"مرتبة حسب الوحدات المطلوبة؛ الطلب ليس مبيعات مكتملة. النتائج جزئية: أول 1000 طلب."_s);
}
