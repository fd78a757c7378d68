#pragma once

#include "channel/method_channel.h"

#include <QString>
#include <QVariant>

// How the typed clients read the host's replies: an error reply, or "not implemented",
// becomes an ApiFailure with the host's code (or the client's own code when the host gave
// none) and an Arabic sentence for that code, so callers handle host failures like any other
// failure of the program. The host's own message is English and meant for logs; it is never
// shown.
namespace selvaro::platform {

// The Arabic sentence for an error code of the host (or "channel", our own side's failure to
// reach it). A code the host is not known to send gets a general sentence ending in the code.
QString hostFailureText(const QString &code);

// The reply's value when the host answered with success; throws otherwise.
QVariant successValue(const channel::Reply &reply, const QString &code);
// For a success whose value has the wrong type.
[[noreturn]] void throwUnexpectedAnswer(const QString &code);

} // namespace selvaro::platform
