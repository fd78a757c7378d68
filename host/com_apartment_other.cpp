// Outside Windows there is no COM.
#include "com_apartment.h"

namespace selvaro::host {

ComApartment::ComApartment() = default;
ComApartment::~ComApartment() = default;

} // namespace selvaro::host
