#pragma once

#include <QString>

// The host's own texts that name the system it runs on or are shown by it: the messages of
// its error replies (English, short; the application turns each code into an Arabic sentence)
// and the photo dialog's title and filter. One file per system: host_texts_linux.cpp,
// host_texts_win.cpp.
namespace selvaro::host::texts {

// Error replies with the code "vault": the credential store refused or cannot be reached.
QString storageUnavailable();
// The error reply with the code "vault-missing": the system has no credential store at all
// (on Linux: no Secret Service on the session bus), so nothing can be remembered.
QString storageMissing();
// Error replies of "alert": the tone could not be played.
QString audioUnavailable();

QString pickerTitle();
QString pickerFilterLabel();

} // namespace selvaro::host::texts
