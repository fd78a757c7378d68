#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <initializer_list>

class QPushButton;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

// What the stock editor and its parts (the suggestions, the shared photo lookup, the photo
// upload) share.
namespace selvaro::inventory {

// A failed read: a connection or access failure locks the desk with its text; any other
// failure hands its message to `otherwise`.
void lockOnAccessFailure(workspace::PharmacyWorkspace &workspace, std::exception_ptr failure,
                         const std::function<void(QString)> &otherwise);
// A disabled button says that it needs the server; an enabled one says nothing.
void setOfflineTips(std::initializer_list<QPushButton *> buttons);

} // namespace selvaro::inventory
