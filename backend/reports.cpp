#include "reports.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace selvaro::backend {
namespace {

// 3 % of the net amount of each pickup: 2 % for the platform and 1 % as the patient's reward.
constexpr int64_t commissionPermille = 30;
constexpr int64_t platformPermille = 20;

int64_t daysBetween(const std::string &fromDate, const std::string &toDate)
{
    const auto a = parseIso(fromDate);
    const auto b = parseIso(toDate);
    if (!a || !b)
        return 0;
    return (*b - *a) / 86400000;
}

int64_t millisOf(const json &doc, const char *key)
{
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_number())
        return 0;
    return it->get<int64_t>();
}

} // namespace

int64_t commissionFor(int64_t netMillis)
{
    return netMillis <= 0 ? 0 : (netMillis * commissionPermille + 500) / 1000;
}

int64_t orderTotalMillis(const json &order)
{
    const auto v = numberValue(order.value("totalPrice", json(0)));
    return v ? toMillis(*v) : 0;
}

Page pageOffset(const std::vector<json> &rows, const std::string &cursor, size_t limit)
{
    size_t offset = 0;
    if (!cursor.empty()) {
        const auto raw = base64Decode(cursor);
        bool ok = raw && raw->rfind("o1:", 0) == 0 && raw->size() < 16;
        if (ok) {
            try {
                offset = std::stoul(raw->substr(3));
            } catch (const std::logic_error &) {
                ok = false;
            }
        }
        if (!ok)
            throw invalid("رابط الصفحة التالية غير صالح؛ حدّث القائمة من البداية.");
    }
    Page page;
    for (size_t i = offset; i < rows.size() && page.rows.size() < limit; ++i)
        page.rows.push_back(rows[i]);
    if (offset + limit < rows.size())
        page.nextCursor = base64Encode("o1:" + std::to_string(offset + limit), true);
    return page;
}

json financeReply(Service &s, const std::string &pharmacyId)
{
    const int64_t commissions = commissionTotal(s, pharmacyId);
    const Page settlements = settlementsPage(s, pharmacyId, "", financeSettlementsShown);
    json returns = json::array();
    for (const json &r : allRecords(s.db, "cash_return", pharmacyId))
        returns.push_back(r);
    json payments = json::array();
    int64_t paid = 0;
    for (const json &p : allRecords(s.db, "payment", pharmacyId)) {
        paid += millisOf(p, "amountMillis");
        payments.push_back(p);
    }
    double legacy = 0;
    {
        Stmt st(s.db.handle(), "SELECT profile FROM pharmacies WHERE id=?");
        st.bind(pharmacyId);
        if (st.step())
            legacy = json::parse(st.text(0)).value("legacyCommissionDebt", 0.0);
    }
    return {{"commissionDebtMillis", std::max<int64_t>(0, commissions - paid)},
            {"commissionTotalMillis", commissions},
            {"paidMillis", paid},
            {"legacyCommissionDebt", legacy},
            {"settlements", pageReply(settlements)},
            {"returns", {{"rows", returns}, {"nextCursor", nullptr}}},
            {"payments", {{"rows", payments}, {"nextCursor", nullptr}}}};
}

json salesReport(Service &s, const std::string &pharmacyId, int days)
{
    const int64_t now = nowMillis();
    const int64_t sinceMillis = now - static_cast<int64_t>(days - 1) * 86400000;
    const std::string since = dateText(sinceMillis);
    std::map<std::string, json> daily;
    for (int64_t t = sinceMillis; dateText(t) <= dateText(now); t += 86400000)
        daily[dateText(t)] = {{"date", dateText(t)}, {"count", 0}, {"grossMillis", 0},
                              {"refundsMillis", 0}, {"netReceiptsMillis", 0}};
    // Net receipts: sales less refunds less the commission after the reversals of returns.
    std::map<std::string, int64_t> net;
    int64_t count = 0, gross = 0, refunds = 0, commission = 0, reversed = 0, platform = 0, reward = 0;
    int64_t total = 0, completed = 0, cancelled = 0, active = 0;
    size_t records = 0;
    bool truncated = false;
    for (const json &o : allRecords(s.db, "order", pharmacyId)) {
        const std::string status = o.value("status", "");
        const std::string created = o.value("createdAt", "").substr(0, 10);
        if (created >= since) {
            if (++records > 1000) {
                truncated = true;
                break;
            }
            ++total;
            if (status == "completed")
                ++completed;
            else if (status == "cancelled" || status == "not_found")
                ++cancelled;
            else
                ++active;
        }
        if (status != "completed")
            continue;
        const std::string day = o.value("completedAt", "").substr(0, 10);
        if (day < since || !daily.count(day))
            continue;
        const int64_t amount = orderTotalMillis(o);
        ++count;
        gross += amount;
        commission += commissionFor(amount);
        const int64_t platformShare = (amount * platformPermille + 500) / 1000;
        platform += platformShare;
        reward += commissionFor(amount) - platformShare;
        daily[day]["count"] = daily[day]["count"].get<int64_t>() + 1;
        daily[day]["grossMillis"] = daily[day]["grossMillis"].get<int64_t>() + amount;
        net[day] += amount - commissionFor(amount);
    }
    for (const json &r : allRecords(s.db, "cash_return", pharmacyId)) {
        const std::string day = r.value("createdAt", "").substr(0, 10);
        if (day < since || !daily.count(day))
            continue;
        const int64_t amount = millisOf(r, "returnMillis");
        refunds += amount;
        reversed += commissionFor(amount);
        daily[day]["refundsMillis"] = daily[day]["refundsMillis"].get<int64_t>() + amount;
        net[day] -= amount - commissionFor(amount);
    }
    json dailyRows = json::array();
    for (auto &[day, row] : daily) {
        row["netReceiptsMillis"] = net[day];
        dailyRows.push_back(row);
    }
    return {{"since", since},
            {"days", days},
            {"truncated", truncated},
            {"totals", {{"count", count},
                        {"grossMillis", gross},
                        {"refundsMillis", refunds},
                        {"netReceiptsMillis", gross - refunds - commission + reversed},
                        {"commissionMillis", commission},
                        {"reversedCommissionMillis", reversed},
                        {"platformMillis", platform},
                        {"rewardMillis", reward}}},
            {"orderCounts", {{"total", total}, {"completed", completed}, {"cancelled", cancelled},
                             {"active", active}}},
            {"daily", dailyRows}};
}

bool offerInForce(const json &item, const std::string &today)
{
    if (item.value("hasOffer", false) != true)
        return false;
    const auto offer = numberValue(item.value("offerPrice", json()));
    const auto price = numberValue(item.contains("price") ? item["price"] : item.value("sellingPrice", json()));
    if (!offer || *offer <= 0 || !price || *offer >= *price)
        return false;
    const std::string end = item.value("offerEndDate", "");
    const std::string expiry = item.value("expiryDate", "");
    return (end.empty() || end >= today) && (expiry.empty() || expiry >= today);
}

json inventorySignals(const json &item, const std::string &today)
{
    json flags = json::array();
    const int64_t stock = item.value("stock", 0);
    const int64_t low = item.value("lowStockAlert", 5);
    const std::string expiry = item.value("expiryDate", "");
    const json rate = item.contains("dailySalesRate") ? item["dailySalesRate"] : json();
    const auto price = numberValue(item.contains("price") ? item["price"] : item.value("sellingPrice", json()));
    json signals = json::object();
    if (stock <= 0)
        flags.push_back("out");
    else if (stock <= low)
        flags.push_back("low");
    if (!expiry.empty()) {
        const int64_t left = daysBetween(today, expiry);
        signals["daysToExpiry"] = left;
        if (expiry < today)
            flags.push_back("expired");
        else if (left <= 90)
            flags.push_back("expiring");
    } else if (item.value("productType", "medicine") == "medicine") {
        flags.push_back("expiry_unknown");
    }
    if (rate.is_number()) {
        const double r = rate.get<double>();
        if (r <= 0.0 && stock > 0)
            flags.push_back("slow");
        if (r > 0.0)
            signals["daysOfStock"] = static_cast<int64_t>(std::floor(static_cast<double>(stock) / r));
    } else {
        flags.push_back("sales_unknown");
    }
    if (item.value("medicineName", item.value("name", "")).empty() || !price || *price <= 0)
        flags.push_back("incomplete");
    if (item.contains("isActive") && item["isActive"] == false)
        flags.push_back("inactive");
    signals["flags"] = flags;
    return signals;
}

json duvoFor(const json &item, const std::string &today)
{
    const int64_t stock = item.value("stock", 0);
    const std::string expiry = item.value("expiryDate", "");
    const json rate = item.contains("dailySalesRate") ? item["dailySalesRate"] : json();
    const auto price = numberValue(item.contains("price") ? item["price"] : item.value("sellingPrice", json()));
    const auto cost = numberValue(item.value("costPrice", json()));
    json d = {{"risk_level", "SAFE"}, {"days_to_expiry", nullptr}, {"projected_unsold_units", 0},
              {"capital_at_risk", 0.0}, {"recommended_action", "NONE"},
              {"action_details", {{"bundle_condition", ""}, {"proposed_discount_pct", 0}}}};
    if (expiry.empty() || !rate.is_number() || !price) {
        d["risk_level"] = "DATA_INCOMPLETE_AUDIT_REQUIRED";
        d["recommended_action"] = "QUARANTINE_REVIEW";
        return d;
    }
    const int64_t left = daysBetween(today, expiry);
    d["days_to_expiry"] = left;
    const double sold = std::max(0.0, rate.get<double>() * static_cast<double>(std::max<int64_t>(left, 0)));
    const int64_t unsold = std::max<int64_t>(0, stock - static_cast<int64_t>(std::floor(sold)));
    d["projected_unsold_units"] = unsold;
    const double unitValue = cost ? *cost : *price;
    d["capital_at_risk"] = std::round(static_cast<double>(unsold) * unitValue * 1000.0) / 1000.0;
    if (left < 0) {
        d["risk_level"] = "CRITICAL_EXPIRE_RISK";
        d["recommended_action"] = "QUARANTINE_REVIEW";
    } else if (unsold > 0 && left <= 120) {
        d["risk_level"] = "CRITICAL_EXPIRE_RISK";
        d["recommended_action"] = "LIQUIDATION_BUNDLE";
        d["action_details"] = {{"bundle_condition", "اشترِ 2 واحصل على خصم"},
                               {"proposed_discount_pct", left <= 45 ? 30 : 15}};
    } else if (unsold > 0) {
        d["risk_level"] = "WARNING_SLOW_MOVING";
        d["recommended_action"] = unsold > 50 ? "B2B_EXCHANGE" : "REP_INCENTIVE";
        d["action_details"] = {{"bundle_condition", ""}, {"proposed_discount_pct", 10}};
    }
    return d;
}

json demandReply(Service &s, const std::string &pharmacyId, int days)
{
    const std::string since = dateText(nowMillis() - static_cast<int64_t>(days) * 86400000);
    struct Count {
        int64_t units = 0;
        int64_t orders = 0;
    };
    std::map<std::string, Count> counts;
    for (const json &o : allRecords(s.db, "order", pharmacyId)) {
        if (o.value("createdAt", "").substr(0, 10) < since || !o.contains("items") || !o["items"].is_array())
            continue;
        std::set<std::string> seen;
        for (const json &line : o["items"]) {
            const std::string name = trim(line.value("name", line.value("medicineName", "")));
            if (name.empty())
                continue;
            counts[name].units += line.value("quantity", 1);
            if (seen.insert(name).second)
                counts[name].orders += 1;
        }
    }
    std::vector<json> rows;
    for (auto &[name, c] : counts)
        rows.push_back({{"id", name}, {"name", name}, {"units", c.units}, {"orders", c.orders}});
    std::stable_sort(rows.begin(), rows.end(), [](const json &a, const json &b) {
        return a["units"].get<int64_t>() > b["units"].get<int64_t>();
    });
    const bool truncated = rows.size() > 100;
    if (truncated)
        rows.resize(100);
    json unavailable = json::array();
    const std::string today = dateText(nowMillis());
    for (const json &sh : allRecords(s.db, "shortage", pharmacyId)) {
        if (sh.value("date", "") == today)
            unavailable.push_back(sh.value("name", ""));
    }
    return {{"rows", rows}, {"truncated", truncated}, {"unavailable", unavailable}};
}

} // namespace selvaro::backend
