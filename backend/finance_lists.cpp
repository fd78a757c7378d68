// The finance reply's lists in full, page by page: the settlement of every completed pickup and
// every commission payment. The finance reply itself carries only their first page.
#include "reports.h"
#include "service.h"

namespace selvaro::backend {
namespace {

const std::string base = "/desktopPharmacyApi/v1/";

int64_t millisOf(const json &doc, const char *key)
{
    const auto it = doc.find(key);
    return it != doc.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

} // namespace

std::vector<json> settlementRows(Service &s, const std::string &pharmacyId)
{
    std::vector<json> rows;
    for (const json &o : allRecords(s.db, "order", pharmacyId)) {
        if (o.value("status", "") != "completed")
            continue;
        const int64_t total = orderTotalMillis(o);
        const int64_t returned = millisOf(o, "returnedMillis");
        rows.push_back({{"id", o["id"]},
                        {"orderId", o["id"]},
                        {"patientName", o.value("patientName", "")},
                        {"completedAt", o.value("completedAt", "")},
                        {"paymentChannel", o.value("paymentChannel", "")},
                        {"totalMillis", total},
                        {"returnedMillis", returned},
                        {"commissionMillis", commissionFor(total - returned)}});
    }
    return rows;
}

void Service::registerFinanceLists()
{
    const size_t pageSize = static_cast<size_t>(options.pageSize);

    route("GET", base + "settlements", Access::pharmacy,
          [this, pageSize](const httplib::Request &req, httplib::Response &res, Caller &c) {
              const std::vector<json> rows = settlementRows(*this, c.pharmacyId);
              sendJson(res, 200, pageReply(pageOffset(rows, req.get_param_value("cursor"), pageSize)));
          });

    route("GET", base + "payments", Access::pharmacy,
          [this, pageSize](const httplib::Request &req, httplib::Response &res, Caller &c) {
              sendJson(res, 200, pageReply(pageRecords(db, "payment", c.pharmacyId, "",
                                                       req.get_param_value("cursor"), pageSize)));
          });
}

} // namespace selvaro::backend
