#pragma once

#include "channel/method_channel.h"

#include <QString>
#include <QVariant>

// How the typed clients read the host's replies: an error reply, or "not implemented",
// becomes an ApiFailure with the host's code (or the client's own code when the host gave
// none), so callers handle host failures like any other failure of the program.
namespace selvaro::platform {

// The reply's value when the host answered with success; throws otherwise.
QVariant successValue(const channel::Reply &reply, const QString &code);
// For a success whose value has the wrong type.
[[noreturn]] void throwUnexpectedAnswer(const QString &code);

} // namespace selvaro::platform
