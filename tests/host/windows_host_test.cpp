// What the host does on Windows alone: COM for the window's thread, the title bar's theme,
// the system's sound call without an output, and the common open-file dialog.
#include "com_apartment.h"
#include "host_test_support.h"
#include "host_texts.h"
#include "host_window.h"
#include "picker.h"
#include "title_bar.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <string>
#include <thread>

#include <windows.h>

#include <dlgs.h>
#include <objbase.h>

using namespace selvaro::host;
using namespace selvaro::host::test;
using selvaro::channel::Reply;

// Checks the host's Windows calls against the live system: COM's own return codes, the registry,
// the count of wave outputs and the dialog's controls. Results therefore depend on the machine, so
// the theme test branches and the sound test may skip. A second thread does the work where one is
// not enough: the COM test needs a thread with no apartment yet, and the dialog test needs someone
// to answer while its own thread is blocked. Results cross threads through locals captured by
// reference, which the test reads after join().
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
            // A successful CoInitializeEx must be paired with CoUninitialize, or this probe would
            // leave the thread initialised and spoil the second one.
            if (SUCCEEDED(inside))
                CoUninitialize();
        }
        // The scope has destroyed the apartment by now. A multithreaded request would still get
        // RPC_E_CHANGED_MODE if its destructor had not left COM.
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
    // RegGetValueW reads the buffer's capacity from size and writes back the bytes used, so it
    // must be set before the call.
    DWORD size = sizeof(light);
    const bool readable =
        RegGetValueW(HKEY_CURRENT_USER,
                     L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size)
        == ERROR_SUCCESS;
    QWidget window;
    // winId() forces creation of the native window, which a QWidget otherwise lacks until it is
    // shown.
    window.winId();
    const std::optional<bool> dark = applyTitleBarTheme(window);
    if (!readable) {
        EXPECT_FALSE(dark) << "a title bar was themed without the registry value";
        return;
    }
    ASSERT_TRUE(dark);
    // The registry value says light, the function answers dark: 0 expects true, 1 expects false.
    EXPECT_EQ(*dark, light == 0);
}

// --- the system's sound call ----------------------------------------------------------------

TEST(WindowsAlert, WithoutAWaveOutputTheToneAnswersAudioDeviceAfterTheFlash)
{
    if (TonePlayer::platformOutputCount() > 0)
        GTEST_SKIP() << "this machine has a wave output device";
    int flashes = 0;
    HostWindowOptions options;
    // Stands in for the real flash. The counter is declared before the window, so it outlives the
    // callback.
    options.flash = [&](QWidget *) { ++flashes; };
    HostWindow window(std::move(options));
    const auto reply = callHostAndWait(window.messenger(), QStringLiteral("alert"),
                                       QVariantMap{{QStringLiteral("tone"), QStringLiteral("message")}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Reply::Kind::Error);
    EXPECT_EQ(reply->code, QStringLiteral("audio-device"));
    EXPECT_EQ(reply->message, texts::audioUnavailable());
    // The failed tone must not swallow the flash.
    EXPECT_EQ(flashes, 1);
}

// --- the common open-file dialog -------------------------------------------------------------

namespace {

// Written by the answering thread, so read it after joining. The fields stay empty if no dialog
// appeared.
struct DialogSeen {
    std::wstring title;
    std::wstring filter;
    HWND owner = nullptr;
};

// Waits for the dialog on a thread of its own (the window's thread is inside the dialog's
// loop), reads it, then types the path and presses Open, or presses Cancel when path is empty.
std::thread answerDialog(const std::wstring &title, const std::wstring &path, DialogSeen &seen)
{
    // Title and path are copied because the caller passes a temporary; seen is a reference and
    // must outlive the thread.
    return std::thread([title, path, &seen] {
        HWND dialog = nullptr;
        // 500 tries 20 ms apart give the dialog about ten seconds to appear.
        for (int i = 0; i < 500 && !dialog; ++i) {
            dialog = FindWindowW(nullptr, title.c_str());
            if (!dialog)
                Sleep(20);
        }
        if (!dialog)
            return;
        wchar_t text[512] = {};
        GetWindowTextW(dialog, text, 512);
        seen.title = text;
        seen.owner = GetWindow(dialog, GW_OWNER);
        if (HWND types = GetDlgItem(dialog, cmb1)) {
            const LRESULT chosen = SendMessageW(types, CB_GETCURSEL, 0, 0);
            // CB_GETLBTEXT takes no buffer size, so the length is checked first: 510 characters
            // and the terminator fit into 512. No selection gives -1.
            if (chosen >= 0 && SendMessageW(types, CB_GETLBTEXTLEN, chosen, 0) < 511)
                SendMessageW(types, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(text));
            seen.filter = text;
        }
        if (path.empty()) {
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        // The file name field is a combo box in some dialog styles and a plain edit box in others.
        HWND name = GetDlgItem(dialog, cmb13);
        if (!name)
            name = GetDlgItem(dialog, edt1);
        // Sent, not posted, so the name is in place before the posted IDOK is handled.
        SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
}

} // namespace

TEST(WindowsPickerDialog, IsOwnedByTheWindowWithTitleAndFilterAndAnswersTheChoice)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = writePickableFile(folder);
    ASSERT_FALSE(path.isEmpty());

    HostWindow window;
    window.show();
    const std::wstring title = texts::pickerTitle().toStdWString();
    for (const bool choose : {true, false}) {
        DialogSeen seen;
        // Must start before the dialog opens, since the next call returns after the dialog has
        // closed.
        std::thread answer = answerDialog(title, choose ? path.toStdWString() : std::wstring(), seen);
        const PickedFile picked = showProductImageDialog(&window);
        answer.join();
        EXPECT_EQ(seen.title, title);
        EXPECT_EQ(seen.filter, texts::pickerFilterLabel().toStdWString());
        EXPECT_EQ(seen.owner, reinterpret_cast<HWND>(window.winId()));
        if (choose) {
            EXPECT_EQ(picked.outcome, PickedFile::Outcome::Chosen);
            // Canonical paths let two spellings of the same file compare equal.
            EXPECT_EQ(QFileInfo(picked.path).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
        } else {
            EXPECT_EQ(picked.outcome, PickedFile::Outcome::Cancelled);
        }
    }
}
