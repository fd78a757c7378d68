// The font configuration (fontconfig: its XML files and the font cache) is the largest single
// piece of work before the first frame, and none of the program's own start-up needs it: it is
// first read when the first screen measures its text. Read on a thread of its own, it is done
// while the host creates the application object and loads the application logic.
//
// fontconfig sets its current configuration up once per process and safely from any thread:
// Qt's font database, asking for it later, finds it ready, or waits for it, or (should both
// start at the same moment) builds its own and keeps whichever came first.
#include "font_warm_up.h"

#include <fontconfig/fontconfig.h>

#include <thread>

namespace selvaro::host {

void startWarmingFontConfiguration()
{
    std::thread([] { FcInit(); }).detach();
}

} // namespace selvaro::host
