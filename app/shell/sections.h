#pragma once

#include "ui/icons.h"

#include <QString>

#include <array>
#include <functional>

class QWidget;

namespace selvaro::platform {
struct Services;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

// The desk's thirteen sections: the one table that names every screen, and what the rest of the
// desk frame and the desk module reach of the screens without naming them.
namespace selvaro::shell {

// What a section's screen is built with.
struct SectionContext {
    workspace::PharmacyWorkspace &workspace;
    const platform::Services &services;
    int index;
    // The desk's open-order action: orders section, then focusOrder.
    std::function<void(const QString &orderId, const QString &notificationId)> openOrder;
};

using SectionFactory = QWidget *(*)(const SectionContext &context, QWidget *parent);

struct SectionInfo {
    const char16_t *group;  // heading drawn above the row, or nullptr
    const char16_t *label;
    ui::icons::Glyph icon;
    bool hasSearch;         // Ctrl+K focuses its search field ("sectionSearch")
    SectionFactory factory;
};

inline constexpr int kSectionCount = 13;
inline constexpr int kOrdersSection = 0;
inline constexpr int kNotificationsSection = 11;
inline constexpr int kSettingsSection = 12;
const std::array<SectionInfo, kSectionCount> &sections();

// The key that recreates a body when it changes: the index, or for the settings section
// also the selected pharmacy.
QString sectionKey(int index, const workspace::PharmacyWorkspace &workspace);

// The report to the administration ("بلاغ للإدارة") of the sidebar, over `context`.
void openReportDialog(QWidget *context, workspace::PharmacyWorkspace &workspace);

// Empties the screens' caches of decoded images.
void clearScreenImageCaches();

// The application update's banner, placed under the header; nullptr while the update module
// offers none.
QWidget *makeUpdateBanner(workspace::PharmacyWorkspace &workspace, QWidget *parent);

} // namespace selvaro::shell
