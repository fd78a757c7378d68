#pragma once

#include <QFrame>
#include <QStringList>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace selvaro::platform {
struct Services;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::shell {

// The desk's sidebar: the brand card, the pharmacy chooser, the thirteen sections under their
// group headings, support, report, theme and sign-out, and the version chip.
class DeskSidebar final : public QFrame
{
    Q_OBJECT
public:
    DeskSidebar(workspace::PharmacyWorkspace &workspace, const platform::Services &services,
                QWidget *parent = nullptr);

    // Follows the workspace: chooser, badges and which controls may be used.
    void sync();
    void setSelected(int section);
    void setDarkMode(bool dark);

Q_SIGNALS:
    void sectionChosen(int section);
    void reportRequested();
    void themeToggled();

private:
    void _restyle();

    workspace::PharmacyWorkspace &m_workspace;
    const platform::Services &m_services;
    int m_selected = 0;
    bool m_dark = false;
    QScrollArea *m_scroll;
    QComboBox *m_chooser;
    QStringList m_chooserIds;
    QStringList m_chooserNames;
    std::array<QPushButton *, 13> m_rows{};
    std::array<QLabel *, 13> m_rowIcons{};
    std::array<QLabel *, 13> m_rowBadges{};
    QPushButton *m_support;
    QPushButton *m_report;
    QPushButton *m_theme;
    QPushButton *m_signOut;
    QLabel *m_version;
};

} // namespace selvaro::shell
