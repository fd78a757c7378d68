#pragma once

#include "ui/business_dialog.h"
#include "ui/progress_ring.h"

#include <QCoroTask>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace selvaro::shell {

// Asks for a password-reset mail. It sends through the function it is given (the gateway's
// sendPasswordReset), never shows the service's own error, and cannot be closed while the
// request runs.
class PasswordResetDialog final : public ui::BusinessDialog
{
    Q_OBJECT
public:
    using SendFunction = std::function<QCoro::Task<void>(QString email)>;

    PasswordResetDialog(SendFunction send, QString initialEmail, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    bool sent() const { return m_sent; }
    const QString &fieldError() const { return m_fieldError; }

    // Trimmed, matching ^[^\s@]+@[^\s@]+\.[^\s@]+$, at most 254 characters.
    static bool validEmail(const QString &trimmed);

    static const QString invalidEmailText;
    static const QString sendFailedText;

public Q_SLOTS:
    void submit();

protected:
    bool closeAllowed() const override { return !m_busy; }

private:
    QCoro::Task<> _send(QString email);
    void _render();

    SendFunction m_send;
    bool m_busy = false;
    bool m_sent = false;
    QString m_fieldError;

    QStackedWidget *m_pages;
    QLineEdit *m_email;
    QLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_submit;
    ui::ProgressRing *m_ring;
};

} // namespace selvaro::shell
