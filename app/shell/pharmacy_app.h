#pragma once

#include "platform/services.h"

#include <optional>

#include <QPointer>
#include <QWidget>

namespace selvaro::workspace {
class PharmacyWorkspace;
enum class ConnectionPhase;
}

namespace selvaro::shell {

struct DeskModule;

// The root of the application inside the host window. It shows one of four screens chosen by
// the workspace's phase (sign-in, the wait page, the desk, the offline panel), holds the
// light/dark choice, and enforces two rules for the whole program: no network locks the
// workspace, and leaving the online phase closes every dialog and empties the image caches.
// The desk and the connectivity watcher come from the desk module (shell/desk_module.h); until
// it is there, or when it cannot be loaded, the online phase shows what is missing.
class PharmacyApp final : public QWidget
{
    Q_OBJECT
public:
    PharmacyApp(workspace::PharmacyWorkspace &workspace, const platform::Services &services,
                const DeskModule *desk, QWidget *parent = nullptr);
    ~PharmacyApp() override;

    // The title of the window and the texts the frame fixes.
    static const QString title;
    static const QString connectingText;

    // The desk module, once it is loaded; nullptr with the path of the file that could not be
    // loaded: then the program cannot go on and says so instead of signing in.
    void setDeskModule(const DeskModule *desk, const QString &missingFile = {});

    // First attachment: Qt's own translations, register _guard, restore (not awaited), listen
    // to connectivity (tests that play the system's reports themselves pass false). The
    // program attaches right after the first frame (createRootView).
    void attach(bool watchConnectivity = true);

    bool darkMode() const { return m_darkMode; }
    void toggleTheme();
    // Calls restyle() on the current screen and every widget in it that offers one: whatever
    // baked the theme's colours or the icons into itself draws them again.
    void restyleScreen();
    QWidget *currentScreen() const { return m_screen; }
    workspace::PharmacyWorkspace &workspace() const { return m_workspace; }

private:
    // Runs on every workspace change.
    void _guard();

    void _showPhase();
    QWidget *_buildScreen();

    workspace::PharmacyWorkspace &m_workspace;
    platform::Services m_services;
    const DeskModule *m_desk;
    QString m_deskMissing;
    bool m_darkMode = false;
    bool m_attached = false;
    std::optional<int> m_shownPhase;
    QPointer<QWidget> m_screen;
    QString m_typedEmail;
};

// Part of what must happen when work stops: every dialog, menu and business dialog is closed
// right after the current event.
void closeOpenDialogsSoon();

} // namespace selvaro::shell
