#pragma once

#include <QByteArray>

#include <optional>

class QWidget;

namespace selvaro::host {

// The title bar follows the system's app theme: dark when Windows' "AppsUseLightTheme" is 0,
// light when it is anything else, and left as it is when the value cannot be read. Answers the
// theme it applied (true: dark), or nothing when it left the title bar alone. Elsewhere the
// window manager draws the frame in its own theme, and nothing is applied.
std::optional<bool> applyTitleBarTheme(QWidget &window);

// Whether a native message says the system's colours changed, after which the theme is
// applied again.
bool isColourisationChange(const QByteArray &eventType, const void *message);

} // namespace selvaro::host
