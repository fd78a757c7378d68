// Outside Windows the window manager draws the frame in its own theme.
#include "title_bar.h"

namespace selvaro::host {

std::optional<bool> applyTitleBarTheme(QWidget &)
{
    return std::nullopt;
}

bool isColourisationChange(const QByteArray &, const void *)
{
    return false;
}

} // namespace selvaro::host
