#pragma once

#include "rules/order_action_rules.h"
#include "ui/business_dialog.h"

#include <QCoroTask>
#include <QJsonObject>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

// The return dialog, opened from an order of the desk and from the returns section.
namespace selvaro::desk {

// The return flow of a completed order, from a fresh copy of it: a new request, the review of
// the patient's request, or the refund against the six-digit return code. Closes with the
// body plus "action".
class ReturnDialog final : public ui::BusinessDialog
{
    Q_OBJECT
public:
    ReturnDialog(const QJsonObject &freshOrder, QWidget *parent = nullptr);
    ReturnMode mode() const { return m_mode; }
    // Create mode: one field per order line, in line order.
    const QList<QLineEdit *> &quantities() const { return m_quantities; }
    QPlainTextEdit *reason() const { return m_reason; }
    QLineEdit *reference() const { return m_reference; }
    QLineEdit *code() const { return m_code; }
    QComboBox *channel() const { return m_channel; }
    QCheckBox *refunded() const { return m_refunded; }

    void sendRequest();
    void acceptRequest();
    void rejectRequest();
    void refund();

private:
    QPushButton *_button(const QString &text, const QString &kind, const QString &objectName);

    ReturnMode m_mode;
    QString m_orderId;
    QString m_requestId;
    QJsonObject m_request;
    QList<ReturnLine> m_lines;
    QList<QLineEdit *> m_quantities;
    QList<QLabel *> m_quantityErrors;
    QPlainTextEdit *m_reason = nullptr;
    QLabel *m_reasonError = nullptr;
    QLineEdit *m_reference = nullptr;
    QLabel *m_referenceError = nullptr;
    QLineEdit *m_code = nullptr;
    QLabel *m_codeError = nullptr;
    QComboBox *m_channel = nullptr;
    QCheckBox *m_refunded = nullptr;
};

// Opens the return dialog over `context` and hands its result to the workspace; answers
// whether the back end confirmed it. Only while the workspace can act; reads the order afresh
// first (a failed read locks the desk with its text).
QCoro::Task<bool> returnDialog(QWidget *context, workspace::PharmacyWorkspace &workspace,
                               QJsonObject order);

} // namespace selvaro::desk
