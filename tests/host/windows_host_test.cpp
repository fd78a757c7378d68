// What the host does on Windows alone: COM for the window's thread and the title bar's theme.
#include "com_apartment.h"
#include "title_bar.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <thread>

#include <objbase.h>
#include <windows.h>

using namespace selvaro::host;

TEST(ComApartment, HoldsTheThreadInASingleThreadedApartmentUntilItGoes)
{
    // A thread of its own: the test program's main thread is in the application's apartment.
    HRESULT inside = S_OK;
    HRESULT after = S_OK;
    std::thread([&] {
        {
            const ComApartment apartment;
            EXPECT_TRUE(apartment.entered());
            // A multithreaded apartment is refused while the single-threaded one holds.
            inside = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (SUCCEEDED(inside))
                CoUninitialize();
        }
        after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(after))
            CoUninitialize();
    }).join();
    EXPECT_EQ(inside, RPC_E_CHANGED_MODE);
    EXPECT_TRUE(SUCCEEDED(after)) << "the apartment was not left";
}

TEST(TitleBar, FollowsTheAppsThemeOfTheRegistry)
{
    DWORD light = 0;
    DWORD size = sizeof(light);
    const bool readable =
        RegGetValueW(HKEY_CURRENT_USER,
                     L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size)
        == ERROR_SUCCESS;
    QWidget window;
    window.winId();
    const std::optional<bool> dark = applyTitleBarTheme(window);
    if (!readable) {
        EXPECT_FALSE(dark) << "a title bar was themed without the registry value";
        return;
    }
    ASSERT_TRUE(dark);
    EXPECT_EQ(*dark, light == 0);
}
