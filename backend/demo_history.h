#pragma once

#include "service.h"

#include <string>
#include <vector>

namespace selvaro::backend {

// A year of settled business before the demo's busy weeks: completed pickups (with their
// settlements), cancelled and unavailable orders, cash returns with their return requests and
// the monthly commission payments. `orders` orders are spread evenly from `newestDaysAgo` back
// to a year ago; they are written before the recent orders, so every list stays newest first.
void seedHistory(Service &s, const std::string &pharmacyId, const std::vector<json> &stock,
                 int orders, int newestDaysAgo, uint32_t salt);

} // namespace selvaro::backend
