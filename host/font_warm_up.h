#pragma once

namespace selvaro::host {

// Starts reading the system's font configuration on a thread of its own, so it is ready by
// the time the first screen measures its text. Call it once, before QApplication.
void startWarmingFontConfiguration();

// Waits for that reading to end. Call it before anything on this thread can ask the font
// system for the configuration: the font system does not wait for a reading under way, it
// starts a second one of its own and throws one of the two away.
void finishWarmingFontConfiguration();

} // namespace selvaro::host
