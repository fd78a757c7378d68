// The finance reply's lists in full, page by page: the settlement of every completed pickup and
// every commission payment. The finance reply itself carries only their first page.
#include "reports.h"
#include "service.h"

namespace selvaro::backend {
namespace {

const std::string base = "/desktopPharmacyApi/v1/";

// Gives 0 when the key is absent, null or holds a fraction or text, so an order without
// returnedMillis counts as having no returns.
int64_t millisOf(const json &doc, const char *key)
{
    const auto it = doc.find(key);
    return it != doc.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

} // namespace

json settlementOf(const json &order)
{
    const int64_t total = orderTotalMillis(order);
    const int64_t returned = millisOf(order, "returnedMillis");
    // The order must have an id: operator[] on a const json has no fallback for a missing key,
    // unlike value(). Commission is taken on what is left after returns, so a total of 10000 with
    // 2500 returned gives commissionFor(7500).
    return {{"id", order["id"]},
            {"orderId", order["id"]},
            {"patientName", order.value("patientName", "")},
            {"completedAt", order.value("completedAt", "")},
            {"paymentChannel", order.value("paymentChannel", "")},
            {"totalMillis", total},
            {"returnedMillis", returned},
            {"commissionMillis", commissionFor(total - returned)}};
}

Page settlementsPage(Service &s, const std::string &pharmacyId, const std::string &cursor, size_t limit)
{
    Page page = pageRecords(s.db, "order", pharmacyId, "", cursor, limit, [](const json &o) {
        return o.value("status", "") == "completed";
    });
    // Rows are replaced in place, so their number and order stay as pageRecords gave them.
    for (json &row : page.rows)
        row = settlementOf(row);
    return page;
}

void Service::registerFinanceLists()
{
    // Captured by value in both handlers, so the size is fixed at registration.
    const size_t pageSize = static_cast<size_t>(options.pageSize);

    // The pharmacy comes from the Caller; the request supplies only the cursor, which is an empty
    // string when absent.
    route("GET", base + "settlements", Access::pharmacy,
          [this, pageSize](const httplib::Request &req, httplib::Response &res, Caller &c) {
              sendJson(res, 200, pageReply(settlementsPage(*this, c.pharmacyId,
                                                           req.get_param_value("cursor"), pageSize)));
          });

    route("GET", base + "payments", Access::pharmacy,
          [this, pageSize](const httplib::Request &req, httplib::Response &res, Caller &c) {
              sendJson(res, 200, pageReply(pageRecords(db, "payment", c.pharmacyId, "",
                                                       req.get_param_value("cursor"), pageSize)));
          });
}

} // namespace selvaro::backend
