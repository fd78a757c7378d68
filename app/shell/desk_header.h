#pragma once

#include <QFrame>

#include <array>

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace selvaro::platform {
struct Services;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::shell {

class AlertPlayer;
class LiveStatusPill;
class OrderReminder;

// The desk's header bar: the section's icon and title, the pharmacy's name, the live status,
// the unread bell and the alert controls (sound switch, refresh, test tone, tone choice, the
// reminder for waiting orders).
class DeskHeader final : public QFrame
{
    Q_OBJECT
public:
    DeskHeader(workspace::PharmacyWorkspace &workspace, AlertPlayer &alerts,
               OrderReminder &reminder, const platform::Services &services,
               QWidget *parent = nullptr);

    void sync();
    void setSection(int section);
    // The alert player's sound switch and tone, as the controls show them.
    void syncAlertControls();

public Q_SLOTS:
    void restyle();

Q_SIGNALS:
    void bellClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Over the bell's top leading corner, sized by its text, on the header itself so the
    // bell's bounds never cut it.
    void placeBellBadge();

    workspace::PharmacyWorkspace &m_workspace;
    AlertPlayer &m_alerts;
    int m_section = 0;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_pharmacy;
    LiveStatusPill *m_livePill;
    QToolButton *m_bell;
    QLabel *m_bellBadge;
    QToolButton *m_sound;
    QToolButton *m_refresh;
    QToolButton *m_test;
    QToolButton *m_toneButton;
    QMenu *m_toneMenu;
    std::array<QAction *, 3> m_toneActions{};
    OrderReminder &m_reminder;
    QToolButton *m_reminderButton;
    QMenu *m_reminderMenu;
    QList<QAction *> m_reminderActions;
};

} // namespace selvaro::shell
