#pragma once

#include <QString>

// Texts that name the operating system the program runs on. One file per system holds them
// (platform_texts_linux.cpp, platform_texts_win.cpp), chosen in CMake like the host's vault.
namespace selvaro::platform {

// "Windows" or "Linux".
QString platformName();
// The sidebar's version chip: "<system> • الإصدار <major.minor.patch>".
QString versionChipText();
// The sign-in screen's pill: "منظومة سلفارو للصيدليات • <system>".
QString loginPillText();

// The alert sound's messages: the test tone played; the host has no sound channel; the host
// found no output device ("audio-device"); the tone is missing from the program
// ("audio-resource"); and any other failure, which is followed by its diagnostic code.
QString soundTestPlayedText();
QString soundChannelMissingText();
QString soundDeviceMissingText();
QString soundResourceMissingText();
QString soundFailedText();

// The session vault's failures: the credential store refused or cannot be reached
// ("vault"), and the system has no credential store at all ("vault-missing").
QString vaultUnavailableText();
QString vaultMissingText();

// A file of the program itself could not be loaded (its path is given): the program cannot
// work until it is installed again.
QString programIncompleteText(const QString &file);

} // namespace selvaro::platform
