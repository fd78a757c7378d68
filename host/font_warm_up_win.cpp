// Windows reads its fonts through DirectWrite/GDI, which need no warming up.
#include "font_warm_up.h"

namespace selvaro::host {

void startWarmingFontConfiguration()
{}

void finishWarmingFontConfiguration()
{}

} // namespace selvaro::host
