#include "rules/commerce_rules.h"

#include "common/arabic_count.h"
#include "common/json_fields.h"
#include "rules/inventory_record.h"
#include "rules/order_format.h"
#include "rules/stock_pricing.h"

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject duvoOf(const QJsonObject &row)
{
    return row.value("duvo"_L1).toObject();
}

QString riskOf(const QJsonObject &row)
{
    return textOf(duvoOf(row).value("risk_level"_L1));
}

} // namespace

QString resourceFor(CommerceSection section)
{
    return section == CommerceSection::demand ? u"demand"_s : u"stock-insights"_s;
}

const QList<Choice> &filterChips(CommerceSection section)
{
    static const QList<Choice> offers = {
        {u"all"_s, u"كل العروض"_s}, {u"active"_s, u"سارية"_s}, {u"ended"_s, u"متوقفة أو منتهية"_s}};
    static const QList<Choice> products = {{u"all"_s, u"الكل"_s},
                                           {u"cosmetics"_s, u"الكوزماتيك"_s},
                                           {u"mother_baby"_s, u"الأم والطفل"_s}};
    static const QList<Choice> duvo = {{u"all"_s, u"الكل"_s},
                                       {u"CRITICAL_EXPIRE_RISK"_s, u"خطر الصلاحية"_s},
                                       {u"WARNING_SLOW_MOVING"_s, u"الركود"_s},
                                       {u"DATA_INCOMPLETE_AUDIT_REQUIRED"_s, u"بيانات ناقصة"_s}};
    static const QList<Choice> none;
    if (section == CommerceSection::offers)
        return offers;
    if (section == CommerceSection::products)
        return products;
    if (section == CommerceSection::clearance)
        return duvo;
    return none;
}

bool rowShown(CommerceSection section, const QString &filter, const QJsonObject &row)
{
    if (section == CommerceSection::offers) {
        if (filter == "active"_L1)
            return isTrue(row, u"offerActive"_s);
        if (filter == "ended"_L1)
            return isTrue(row, u"hasOffer"_s) && !isTrue(row, u"offerActive"_s);
        return isTrue(row, u"hasOffer"_s);
    }
    if (section == CommerceSection::products) {
        const QString type = textOf(row.value("productType"_L1));
        if (filter == "all"_L1)
            return type == "cosmetics"_L1 || type == "mother_baby"_L1;
        return type == filter;
    }
    if (section == CommerceSection::clearance) {
        const QString risk = riskOf(row);
        if (risk == "SAFE"_L1)
            return false;
        return filter == "all"_L1 || risk == filter;
    }
    return true;
}

Records rowsShown(CommerceSection section, const QString &filter, const Records &rows)
{
    Records out;
    for (const QJsonObject &row : rows) {
        if (rowShown(section, filter, row))
            out << row;
    }
    return out;
}

QString noteLine(CommerceSection section, bool truncated)
{
    if (section == CommerceSection::demand) {
        QString text = u"مرتبة حسب الوحدات المطلوبة؛ الطلب ليس مبيعات مكتملة."_s;
        if (truncated)
            text += u" النتائج جزئية: أول 1000 طلب."_s;
        return text;
    }
    if (section == CommerceSection::clearance)
        return u"DUVO: توصيات حتمية تعتمد على الصلاحية ومعدل البيع. القرارات تحتاج اعتمادك. الأعداد تخص الصفحات المحملة."_s;
    return u"بيانات مشتركة مع الموقع؛ الفلاتر تخص الصفحات المحملة."_s;
}

const QList<int> &demandPeriods()
{
    static const QList<int> list = {7, 30, 90};
    return list;
}

QString periodLabel(int days)
{
    return u"آخر "_s + desk::counted(days, desk::daysNoun());
}

bool isReportedUnavailable(const QJsonObject &row, const QStringList &unavailable)
{
    const QString name = textOf(row.value("name"_L1)).toLower();
    for (const QString &entry : unavailable) {
        if (entry.toLower() == name)
            return true;
    }
    return false;
}

QString demandTitle(int position, const QJsonObject &row)
{
    return QString::number(position) + u". "_s + textOf(row.value("name"_L1));
}

QString demandLine(const QJsonObject &row, bool unavailable)
{
    return desk::countedText(textOf(row.value("units"_L1), u"0"_s), desk::unitsNoun(), u"وحدة"_s) +
           u" • "_s +
           desk::countedText(textOf(row.value("orders"_L1), u"0"_s), desk::requestsNoun(),
                             u"طلب"_s) +
           u" • "_s + (unavailable ? u"غير متوفر اليوم"_s : u"لا يوجد بلاغ نقص"_s);
}

QString availabilityButtonText(bool unavailable)
{
    return unavailable ? u"إزالة بلاغ النقص"_s : u"إعلان نقص"_s;
}

QString insightTitle(const QJsonObject &row)
{
    return inventory::itemName(row);
}

QString insightStockLine(const QJsonObject &row)
{
    return textOf(row.value("category"_L1)) + u" • المتاح "_s +
           textOf(row.value("stock"_L1), u"0"_s) + u" • "_s +
           desk::money(inventory::StockPricing::sellingPriceValue(row));
}

QString insightOfferLine(const QJsonObject &row)
{
    if (!isTrue(row, u"hasOffer"_s))
        return {};
    const QString label = textOf(row.value("offerLabel"_L1));
    const QString end = textOf(row.value("offerEndDate"_L1));
    return (label.isEmpty() ? u"عرض"_s : label) + u" • "_s +
           desk::money(row.value("offerPrice"_L1)) + u" • "_s +
           (isTrue(row, u"offerActive"_s) ? u"ساري"_s : u"غير ساري"_s) + u" • "_s +
           (end.isEmpty() ? u"دون تاريخ نهاية"_s : desk::leftToRight(desk::recordDate(end)));
}

QString insightDuvoLine(const QJsonObject &row)
{
    const QJsonObject d = duvoOf(row);
    const QString days = textOf(d.value("days_to_expiry"_L1));
    // An unknown count names no days at all.
    const QString left =
        days.isEmpty() ? u"غير معروف"_s : desk::countedText(days, desk::daysNoun(), u"يومًا"_s);
    return u"متبقي "_s + left + u" • فائض متوقع "_s +
           textOf(d.value("projected_unsold_units"_L1), u"0"_s) + u" • قيمة معرضة "_s +
           desk::money(d.value("capital_at_risk"_L1));
}

QString insightBundleLine(const QJsonObject &row)
{
    return textOf(duvoOf(row).value("action_details"_L1).toObject().value("bundle_condition"_L1));
}

QList<DecisionButton> decisionButtons(CommerceSection section, const QJsonObject &row)
{
    QList<DecisionButton> out;
    if (isTrue(row, u"hasOffer"_s))
        out << DecisionButton{u"remove-offer"_s, u"إيقاف العرض"_s};
    if (section != CommerceSection::clearance)
        return out;
    const QString action = textOf(duvoOf(row).value("recommended_action"_L1));
    if (action == "QUARANTINE_REVIEW"_L1)
        out << DecisionButton{u"quarantine"_s, u"عزل للمراجعة"_s};
    else if (action == "LIQUIDATION_BUNDLE"_L1 || action == "REP_INCENTIVE"_L1)
        out << DecisionButton{u"liquidation"_s, u"اعتماد عرض التصفية"_s};
    else if (action == "B2B_EXCHANGE"_L1)
        out << DecisionButton{u"b2b"_s, u"إدراج تبادل B2B"_s};
    return out;
}

QString decisionTitle(const QString &decision)
{
    return decision == "quarantine"_L1 ? u"عزل للمراجعة"_s : u"اعتماد قرار المخزون"_s;
}

QString decisionText(const QString &decision, const QJsonObject &row)
{
    const QString name = textOf(row.value("medicineName"_L1));
    if (decision == "quarantine"_L1)
        return u"سيُوقف عرض "_s + name +
               u" للمريض دون حذف الكمية أو إثبات إتلاف. راجع الدفعة فعليًا."_s;
    if (decision == "remove-offer"_L1)
        return u"إيقاف عرض "_s + name + u" في الموقع وتطبيق المريض؟"_s;
    const QString pct =
        textOf(duvoOf(row).value("action_details"_L1).toObject().value("proposed_discount_pct"_L1));
    return u"اعتماد توصية DUVO لـ"_s + name + u"؟ الخصم "_s + pct + u"%. لا تتغير عمولة المنصة."_s;
}

QJsonObject decisionBody(const QJsonObject &row, const QString &decision)
{
    return {{u"inventoryId"_s, row.value("id"_L1)},
            {u"expectedUpdateVersion"_s, row.value("updateVersion"_L1)},
            {u"decision"_s, decision}};
}

QJsonObject cosmeticsSeed()
{
    return {{u"productType"_s, u"cosmetics"_s}, {u"category"_s, u"الكوزماتيك والعناية بالبشرة"_s}};
}

QJsonObject motherBabySeed()
{
    return {{u"productType"_s, u"mother_baby"_s}, {u"category"_s, u"رعاية الأم والطفل"_s}};
}

QJsonObject offerSeed()
{
    return {{u"hasOffer"_s, true}};
}

} // namespace selvaro::commerce
