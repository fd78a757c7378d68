#pragma once

#include "service.h"

namespace selvaro::backend {

// Figures computed from the stored orders, returns, payments and stock; nothing is kept apart.
json financeReply(Service &s, const std::string &pharmacyId);
// The settlement of a completed pickup: its amounts and the commission on what was kept.
json settlementOf(const json &order);
// A page of the settlements of the completed pickups, newest first (the finance reply holds
// the first financeSettlementsShown of them; "settlements" pages through all).
// The commission of every completed order (its total less what was returned), summed.
int64_t commissionTotal(Service &s, const std::string &pharmacyId);
Page settlementsPage(Service &s, const std::string &pharmacyId, const std::string &cursor, size_t limit);
inline constexpr size_t financeSettlementsShown = 50;
json salesReport(Service &s, const std::string &pharmacyId, int days);
json inventorySignals(const json &item, const std::string &today);
json duvoFor(const json &item, const std::string &today);
bool offerInForce(const json &item, const std::string &today);
json demandReply(Service &s, const std::string &pharmacyId, int days);
int64_t commissionFor(int64_t netMillis);
int64_t orderTotalMillis(const json &order);

// Pages over a list computed on the fly: the cursor is an offset into it.
Page pageOffset(const std::vector<json> &rows, const std::string &cursor, size_t limit);

} // namespace selvaro::backend
