// The font configuration (fontconfig: its XML files and the font cache) is the largest single
// piece of work before the first frame, and none of the program's own start-up needs it: it is
// first read when the first screen measures its text. Read on a thread of its own, it is done
// while the host creates the application object and loads the application logic.
//
// fontconfig sets its current configuration up once per process, but a caller that finds none
// yet builds one of its own rather than waiting for one being built; the first to finish is
// kept. The host therefore waits for the thread before the application logic first measures
// text, instead of reading the whole configuration a second time beside it.
#include "font_warm_up.h"

#include <fontconfig/fontconfig.h>

#include <thread>

namespace selvaro::host {

namespace {

std::thread &reader()
{
    static std::thread thread;
    return thread;
}

} // namespace

void startWarmingFontConfiguration()
{
    if (!reader().joinable())
        reader() = std::thread([] { FcInit(); });
}

void finishWarmingFontConfiguration()
{
    if (reader().joinable())
        reader().join();
}

} // namespace selvaro::host
