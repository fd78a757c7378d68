#pragma once

namespace selvaro::host {

// Starts reading the system's font configuration on a thread of its own, so it is ready by
// the time the first screen measures its text. Call it once, before QApplication. The
// program's work goes on at once; what the thread has not finished by then is waited for by
// the font system itself.
void startWarmingFontConfiguration();

} // namespace selvaro::host
