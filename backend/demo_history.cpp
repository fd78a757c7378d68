// The demo's year of history (see demo_history.h).
#include "demo_history.h"

#include "demo_names.h"
#include "reports.h"

#include <map>

namespace selvaro::backend {
namespace {

// Money is handled in whole millis, 1000 to the dinar, and time in milliseconds.
constexpr int64_t dayMillis = 86400000;
constexpr int64_t hourMillis = 3600000;
constexpr int yearDays = 365;

// Running figures for one calendar month of completed orders. lastPickup holds the creation time
// of the month's newest completed order, and the payment date is counted from it.
struct Month {
    int64_t commission = 0;
    int64_t lastPickup = 0;
};

// Builds one order in memory and stores nothing; seedHistory writes it once any refund is applied.
// Names, items, quantities and channel all follow from r, so equal arguments give an equal order.
// stock must not be empty, as its size is a divisor.
json historyOrder(const std::string &pid, int k, int64_t created, const std::string &status,
                  const std::vector<json> &stock, uint32_t r)
{
    static const char *const channels[] = {"cash", "card", "bank_transfer", "other"};
    const std::string patientName = demo::patientName(r);
    json lines = json::array();
    int64_t total = 0;
    // One to three lines, each of one to three units. With r = 10 and 40 stock items there are two
    // lines: item 10 with quantity 2, then item 41 % 40 = 1 with quantity 3.
    const size_t lineCount = 1 + r % 3;
    for (size_t li = 0; li < lineCount; ++li) {
        const json &st = stock[(r + li * 31) % stock.size()];
        const int64_t q = 1 + static_cast<int64_t>((r >> 3) + li) % 3;
        const int64_t unit = toMillis(st["price"].get<double>());
        total += unit * q;
        lines.push_back({{"lineId", "L" + std::to_string(li + 1)}, {"name", st["medicineName"]},
                         {"quantity", q}, {"price", fromMillis(unit)}, {"inventoryId", st["id"]}});
    }
    // The patient id is a hash of the name, so orders that draw the same name belong to the same
    // patient.
    json order = {{"id", pid + "-h" + std::to_string(10000 + k)},
                  {"schemaVersion", 2},
                  {"status", status},
                  {"patientId", "pt-" + sha256Hex(patientName).substr(0, 10)},
                  {"patientName", patientName},
                  {"createdAt", isoTime(created)},
                  {"quotedAt", isoTime(created + 600000)},
                  {"updatedAt", isoTime(created + 1800000)},
                  {"isPrescription", false},
                  {"items", lines},
                  {"totalPrice", fromMillis(total)},
                  {"totalMillis", total},
                  {"notes", ""},
                  {"returnedMillis", 0},
                  {"settlement", {{"returnedQuantities", json::object()}}}};
    if (status == "completed") {
        // Pickup falls between one hour and just under five hours after creation.
        const int64_t done = created + hourMillis + static_cast<int64_t>(r % 14400) * 1000;
        order["completedAt"] = isoTime(done);
        order["updatedAt"] = isoTime(done);
        order["paymentChannel"] = channels[(r >> 5) % 4];
        order["paymentReceived"] = true;
    } else if (status == "cancelled") {
        order["cancelReason"] = "لم يحضر المريض لاستلام الطلب";
    }
    return order;
}

// A documented cash refund of one unit of the order's first line, a few days after pickup.
void returnOne(Service &s, const std::string &pid, json &order, int index, int64_t now, uint32_t r)
{
    // Needs a completed order, since completedAt is set for no other status. Item 0 exists because
    // historyOrder writes at least one line.
    const json &line = order["items"][0];
    const int64_t refund = toMillis(line["price"].get<double>());
    const int64_t completed = *parseIso(order["completedAt"].get<std::string>());
    // One to five days after pickup, capped at an hour ago so that no refund lies in the future. A
    // pickup two days ago with r % 5 = 3 would land two days ahead and becomes one hour ago.
    const int64_t at = std::min(now - hourMillis, completed + (1 + static_cast<int64_t>(r % 5)) * dayMillis);
    const std::string rid = pid + "-hrr" + std::to_string(index);
    const std::string cid = pid + "-hcr" + std::to_string(index);
    const std::string reference = "RC-" + std::to_string(7000 + index);
    putRecord(s.db, "return_request", pid, rid,
              {{"id", rid}, {"orderId", order["id"]}, {"status", "completed"},
               {"reason", r % 2 ? "تغيّر وصف الطبيب" : "العبوة وصلت تالفة"},
               {"items", json::array({{{"lineId", line["lineId"]}, {"name", line["name"]}, {"quantity", 1}}})},
               {"refundMillis", refund}, {"createdAt", isoTime(at - 2 * hourMillis)},
               {"completedAt", isoTime(at)}, {"receiptReference", reference}, {"refundChannel", "cash"},
               {"patientName", order["patientName"]}, {"medicineName", line["name"]},
               {"source", "patient"}});
    putRecord(s.db, "cash_return", pid, cid,
              {{"id", cid}, {"orderId", order["id"]}, {"returnRequestId", rid},
               {"receiptReference", reference}, {"returnMillis", refund}, {"refundChannel", "cash"},
               {"createdAt", isoTime(at)}, {"patientName", order["patientName"]},
               {"medicineName", line["name"]}, {"status", "completed"}});
    // Changes only the caller's copy: seedHistory reads returnedMillis for the commission and then
    // stores the order.
    order["returnedMillis"] = refund;
    order["settlement"] = {{"returnedQuantities", {{line["lineId"].get<std::string>(), 1}}}};
}

} // namespace

void seedHistory(Service &s, const std::string &pid, const std::vector<json> &stock, int orders,
                 int newestDaysAgo, uint32_t salt)
{
    // An empty stock would make historyOrder take a remainder by zero.
    if (orders <= 0 || stock.empty())
        return;
    const int64_t now = nowMillis();
    const int64_t span = static_cast<int64_t>(yearDays - newestDaysAgo) * dayMillis;
    std::map<std::string, Month> months;
    int returnsWritten = 0;
    // Oldest first, so the newest get the highest sequence and lead their lists.
    for (int k = orders - 1; k >= 0; --k) {
        // Unsigned arithmetic wraps, so the same k and salt give the same r on every run.
        const uint32_t r = static_cast<uint32_t>(k * 2246822519u + salt * 3266489917u);
        // With 700 orders and newestDaysAgo = 15 the span is 350 days, so orders lie half a day
        // apart: k = 0 is 15 days old and k = 699 is 364.5, each moved back by up to about five
        // and a half hours more.
        const int64_t created = now - static_cast<int64_t>(newestDaysAgo) * dayMillis
            - span * k / orders - static_cast<int64_t>(r % 20000) * 1000;
        // Of 20 values, 17 mean completed, two cancelled and one not_found.
        const uint32_t kind = (r >> 7) % 20;
        const std::string status = kind < 17 ? "completed" : kind < 19 ? "cancelled" : "not_found";
        json order = historyOrder(pid, k, created, status, stock, r);
        if (status == "completed") {
            if ((r >> 11) % 15 == 0)
                returnOne(s, pid, order, returnsWritten++, now, r);
            // The month of pickup counts, not of creation, so an order collected after midnight on
            // the last day belongs to the next month.
            const std::string month = order["completedAt"].get<std::string>().substr(0, 7);
            Month &m = months[month];
            m.commission += commissionFor(order["totalMillis"].get<int64_t>()
                                          - order["returnedMillis"].get<int64_t>());
            m.lastPickup = std::max(m.lastPickup, created);
        }
        putRecord(s.db, "order", pid, order["id"], order);
    }
    // Each month but the last two was settled in whole dinars early in the following month.
    const std::string current = dateText(now).substr(0, 7);
    int n = 0;
    for (auto it = months.begin(); it != months.end(); ++it) {
        // Keys are year then month, so the map's text order is also time order and comparing with
        // the current month works.
        if (std::distance(it, months.end()) <= 2 || it->first >= current)
            break;
        // Integer division drops the part below a dinar: 12750 millis are paid as 12000. A month
        // that comes to nothing is skipped without using up a number.
        const int64_t amount = it->second.commission / 1000 * 1000;
        if (amount <= 0)
            continue;
        const std::string id = pid + "-hpay" + std::to_string(n);
        putRecord(s.db, "payment", pid, id,
                  {{"id", id}, {"reference", "TRX-" + it->first.substr(0, 4) + "-" + std::to_string(100 + n)},
                   {"amountMillis", amount}, {"month", it->first},
                   {"paidAt", isoTime(std::min(now, it->second.lastPickup + 5 * dayMillis))}});
        ++n;
    }
}

} // namespace selvaro::backend
