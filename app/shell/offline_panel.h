#pragma once

#include <QWidget>

class QLabel;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::shell {

// The whole window while work is locked with a session kept: why, whether an operation
// needs checking, and the ways back (reconnect) or out (sign out).
class OfflinePanel final : public QWidget
{
    Q_OBJECT
public:
    explicit OfflinePanel(workspace::PharmacyWorkspace &workspace, QWidget *parent = nullptr);

public Q_SLOTS:
    void rebuild();
    void restyle() { rebuild(); }

private:
    workspace::PharmacyWorkspace &m_workspace;
    QLabel *m_icon;
    QLabel *m_message;
    QLabel *m_pending;
};

} // namespace selvaro::shell
