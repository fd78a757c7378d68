#pragma once

#include <QString>

// Texts that name the operating system the program runs on. One file per system holds them
// (platform_texts_linux.cpp, platform_texts_win.cpp), chosen in CMake like the host's vault.
namespace selvaro::platform {

// "Windows" or "Linux".
QString platformName();
// The sidebar's version chip: "<system> • الإصدار <major.minor.patch>".
QString versionChipText();

} // namespace selvaro::platform
