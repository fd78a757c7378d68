// The photo dialog on Windows: the common "open file" dialog, modal to the window that asks,
// with one filter entry and one existing file only. The dialog runs its own message loop on
// the window's thread until it is closed; the window and the application keep painting and
// answering through it, as they do inside any modal loop of the system. It never changes the
// process's current folder, and starts in whatever folder Windows remembers for the program.
#include "picker.h"

#include "host_texts.h"

#include <QWidget>

#include <windows.h>

#include <commdlg.h>

#include <string>
#include <vector>

namespace selvaro::host {

namespace {

// The longest path the dialog can give back, in UTF-16 units.
constexpr DWORD kFileNameUnits = 32768;

// Label and pattern, each ending in a zero, and an empty entry to end the list.
std::wstring filterList()
{
    std::wstring filter = texts::pickerFilterLabel().toStdWString();
    filter.push_back(L'\0');
    filter += QString::fromLatin1(kPickerPatterns).toStdWString();
    filter.push_back(L'\0');
    filter.push_back(L'\0');
    return filter;
}

HWND ownerWindow(QWidget *owner)
{
    QWidget *window = owner ? owner->window() : nullptr;
    return window ? reinterpret_cast<HWND>(window->winId()) : nullptr;
}

} // namespace

PickedFile showProductImageDialog(QWidget *owner)
{
    const std::wstring filter = filterList();
    const std::wstring title = texts::pickerTitle().toStdWString();
    std::vector<wchar_t> fileName(kFileNameUnits, L'\0');

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = ownerWindow(owner);
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = fileName.data();
    dialog.nMaxFile = kFileNameUnits;
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;

    PickedFile picked;
    if (!GetOpenFileNameW(&dialog)) {
        // Closed without a file: a plain cancel leaves no error behind.
        if (const DWORD error = CommDlgExtendedError(); error != 0) {
            qWarning("selvaro picker: the file dialog failed (error 0x%lx)",
                     static_cast<unsigned long>(error));
            picked.outcome = PickedFile::Outcome::Unavailable;
        }
        return picked;
    }
    picked.outcome = PickedFile::Outcome::Chosen;
    picked.path = QString::fromWCharArray(fileName.data());
    return picked;
}

} // namespace selvaro::host
