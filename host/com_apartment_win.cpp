#include "com_apartment.h"

#include <objbase.h>

namespace selvaro::host {

ComApartment::ComApartment()
{
    // S_FALSE: the thread already was in a single-threaded apartment; it still has to be left
    // once for this call.
    m_entered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

ComApartment::~ComApartment()
{
    if (m_entered)
        CoUninitialize();
}

} // namespace selvaro::host
