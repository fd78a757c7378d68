#pragma once

#include <string>

namespace selvaro::backend {

class Service;

// Gives a share of a pharmacy's demo stock the approved shared photo of its product (matched
// by barcode), so the desk shows stored own photos, shared photos and illustrations side by
// side. Runs inside the demo seed's transaction.
void seedSharedStockPhotos(Service &service, const std::string &pharmacyId);

} // namespace selvaro::backend
