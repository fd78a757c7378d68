#pragma once

#include "shell/icons.h"

#include <QString>

#include <array>
#include <functional>

class QWidget;

namespace selvaro {
class Clock;
struct Timings;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

// The desk's thirteen sections and the bodies they show. Screens that join the desk hook
// themselves in here (sectionBody), so the workspace screen itself does not change.
namespace selvaro::desk {

struct SectionInfo {
    const char16_t *group;  // heading drawn above the row, or nullptr
    const char16_t *label;
    shell::icons::Glyph icon;
    bool hasSearch;         // Ctrl+K focuses its search field
};

inline constexpr int kSectionCount = 13;
inline constexpr int kNotificationsSection = 11;
const std::array<SectionInfo, kSectionCount> &sections();

// What a section body is built with.
struct SectionContext {
    workspace::PharmacyWorkspace &workspace;
    const Timings &timings;
    const Clock &clock;
    int index;
    // The desk's open-order action: orders section, then focusOrder.
    std::function<void(const QString &orderId, const QString &notificationId)> openOrder;
};

// The key that recreates a body when it changes: the index, or for the settings section
// also the selected pharmacy.
QString sectionKey(int index, const workspace::PharmacyWorkspace &workspace);

// The body of a section. A section whose screen has not joined the desk yet shows a clear
// placeholder. Search fields that Ctrl+K should reach are named "sectionSearch".
QWidget *sectionBody(const SectionContext &context, QWidget *parent);

// The application update's banner, placed under the header; nullptr while the update module
// offers none.
QWidget *makeUpdateBanner(workspace::PharmacyWorkspace &workspace, QWidget *parent);

} // namespace selvaro::desk
