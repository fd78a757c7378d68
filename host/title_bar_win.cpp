// The title bar's theme on Windows: the user's app mode from the registry, applied through the
// desktop window manager's immersive dark mode attribute.
#include "title_bar.h"

#include <QWidget>

#include <windows.h>

#include <dwmapi.h>

namespace selvaro::host {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kImmersiveDarkMode = 20;

std::optional<DWORD> appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER,
                     L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<bool> applyTitleBarTheme(QWidget &window)
{
    const std::optional<DWORD> light = appsUseLightTheme();
    if (!light)
        return std::nullopt;
    const BOOL dark = *light == 0 ? TRUE : FALSE;
    // A system without the attribute keeps its title bar; that is no failure either.
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window.winId()), kImmersiveDarkMode, &dark,
                          sizeof(dark));
    return dark == TRUE;
}

bool isColourisationChange(const QByteArray &eventType, const void *message)
{
    return eventType == "windows_generic_MSG"
        && static_cast<const MSG *>(message)->message == WM_DWMCOLORIZATIONCOLORCHANGED;
}

} // namespace selvaro::host
