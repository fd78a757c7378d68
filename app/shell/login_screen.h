#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QScrollArea;
class QLineEdit;
class QPushButton;
class QAction;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::shell {

// The screen of the sign-in phase. It does no network work itself: it calls the workspace's
// login and opens the reset dialog with the gateway's sendPasswordReset. A new instance is
// built each time the phase returns to sign-in; after a failed attempt it is given the e-mail
// that was typed (the password is always typed again).
class LoginScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit LoginScreen(workspace::PharmacyWorkspace &workspace, QWidget *parent = nullptr,
                         const QString &email = {});

    QString email() const;
    bool obscurePassword() const { return m_obscurePassword; }

public Q_SLOTS:
    void signIn();
    void openPasswordReset();
    // Re-reads the theme's colours for the icons.
    void restyle();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _render();
    void _setObscure(bool obscure);

    workspace::PharmacyWorkspace &m_workspace;
    bool m_obscurePassword = true;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QAction *m_eye;
    QAction *m_at;
    QAction *m_lock;
    QLabel *m_enterIcon;
    QLabel *m_enterText;
    QCheckBox *m_remember;
    QLabel *m_error;
    QScrollArea *m_scroll;
};

} // namespace selvaro::shell
