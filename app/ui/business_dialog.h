#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QVariantAnimation;

namespace selvaro::ui {

// A modal dialog whose result is handed out only after its closing transition. Subclasses
// call finish(value) for an answer; Escape and the window's close button dismiss it (no
// value) unless closeAllowed() says no (for example while a request runs).
class BusinessDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BusinessDialog(QWidget *parent = nullptr);
    ~BusinessDialog() override;

    // Closes with a value once the closing transition has run.
    void finish(QVariant value);
    // Closes without a value.
    void dismiss();
    // Escape, the close button and a dialog's "رجوع": closes without a value unless the
    // dialog refuses (closeAllowed(), a send under way) or asks first.
    virtual void dismissRequested();
    // Closes at once, without the transition (when the desk is locked under the dialog).
    void closeNow();

    const std::optional<QVariant> &value() const { return m_value; }
    bool closing() const { return m_closing; }

    // What sending a dialog's result came to: carried out (the dialog closes with the
    // result), refused with a message (the dialog stays open with everything typed and shows
    // it), or neither (the outcome is being checked, or the desk left: the dialog closes
    // without a result).
    struct SendOutcome {
        bool done = false;
        QString refusal;
    };
    using Sender = std::function<QCoro::Task<SendOutcome>(QVariant value)>;
    // With a sender, submit() sends the result while the dialog stays on screen instead of
    // closing first, so a refusal finds the work where it was typed.
    void setSender(Sender sender) { m_sender = std::move(sender); }
    bool sending() const { return m_sending; }
    // Ctrl+Enter anywhere in the dialog presses `button` (while it is enabled): the main
    // action of a dialog whose fields take Enter themselves (text areas, a barcode reader).
    void addSendShortcut(QAbstractButton *button);
    // A valid result: closes with it, or with a sender sends it first (once at a time;
    // Escape and the close button wait while it runs).
    QCoro::Task<> submit(QVariant value);
    // True while the destructor runs (closed() is then emitted a last time).
    bool dying() const { return m_dying; }

Q_SIGNALS:
    // After the closing transition; the dialog is hidden by then.
    void closed();

protected:
    virtual bool closeAllowed() const { return true; }
    // Called as a send starts and ends: by default every button that was on is turned off
    // while the action runs, and on again after a refusal.
    virtual void sendingChanged(bool sending);
    // Shows a refusal inside the dialog; by default in an error line above the buttons.
    virtual void showRefusal(const QString &message);
    QLabel *refusalLabel() const { return m_refusal; }
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void _beginClose();
    void _endClose();

    Sender m_sender;
    bool m_sending = false;
    QList<QPointer<QAbstractButton>> m_heldButtons;
    QLabel *m_refusal = nullptr;

    std::optional<QVariant> m_value;
    bool m_closing = false;
    bool m_closedEmitted = false;
    bool m_dying = false;
    QPointer<QVariantAnimation> m_transition;
    QPointer<QWidget> m_fading; // the dialog's picture during the closing transition
};

// Opens the dialog modally over context and answers its value (none when dismissed), only
// once its closing transition has completed. The dialog is deleted afterwards.
QCoro::Task<std::optional<QVariant>> businessDialog(QWidget *context, BusinessDialog *dialog);

// A title, a message, "رجوع" (false) and "تأكيد" (true); dismissing answers false.
// With `enterKeeps`, Enter answers "رجوع": for a question whose "تأكيد" throws work away.
QCoro::Task<bool> confirm(QWidget *context, QString title, QString message,
                          bool enterKeeps = false);

// Every business dialog currently open (the shell closes them all when work is locked).
QList<BusinessDialog *> openBusinessDialogs();

} // namespace selvaro::ui
