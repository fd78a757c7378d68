#pragma once

#include "rules/order_action_rules.h"
#include "ui/business_dialog.h"

#include <QCoroTask>
#include <QJsonObject>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

// The order actions that need more than a yes or no. Each dialog only collects and checks its
// fields and closes with the action's body; the functions below hand that body to the
// workspace's mutate once.
namespace selvaro::desk {

// "سبب إلغاء الطلب": closes with orderId and the trimmed reason.
class CancelDialog final : public ui::BusinessDialog
{
    Q_OBJECT
public:
    CancelDialog(QString orderId, QWidget *parent = nullptr);
    QPlainTextEdit *reason() const { return m_reason; }
    QLabel *error() const { return m_error; }
    QPushButton *confirmButton() const { return m_confirm; }
    void submit();

private:
    QString m_orderId;
    QPlainTextEdit *m_reason;
    QLabel *m_error;
    QPushButton *m_confirm;
};

// "بلاغ مباشر للإدارة": category, details as typed, and the order when there is one.
class ReportDialog final : public ui::BusinessDialog
{
    Q_OBJECT
public:
    ReportDialog(std::optional<QString> orderId, QWidget *parent = nullptr);
    QComboBox *category() const { return m_category; }
    QPlainTextEdit *details() const { return m_details; }
    QLabel *error() const { return m_error; }
    QPushButton *sendButton() const { return m_send; }
    void submit();

private:
    std::optional<QString> m_orderId;
    QComboBox *m_category;
    QPlainTextEdit *m_details;
    QLabel *m_error;
    QPushButton *m_send;
};

// "تأكيد الاستلام برمز المريض": the amount due, the payment channel, the patient's four-digit
// code (left to right) and the box that enables the button.
class PickupDialog final : public ui::BusinessDialog
{
    Q_OBJECT
public:
    PickupDialog(const QJsonObject &order, QWidget *parent = nullptr);
    QComboBox *channel() const { return m_channel; }
    QLineEdit *code() const { return m_code; }
    QCheckBox *received() const { return m_received; }
    QLabel *error() const { return m_error; }
    QPushButton *confirmButton() const { return m_confirm; }
    void submit();

protected:
    void showEvent(QShowEvent *event) override;
    void showRefusal(const QString &message) override;

private:
    QString m_orderId;
    QComboBox *m_channel;
    QLineEdit *m_code;
    QCheckBox *m_received;
    QLabel *m_error;
    QPushButton *m_confirm;
};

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

// Each opens its dialog over `context` and, when it closes with a result, hands it to mutate.
// Answers whether the back end confirmed the action.
QCoro::Task<bool> cancelDialog(QWidget *context, workspace::PharmacyWorkspace &workspace,
                               QJsonObject order);
QCoro::Task<bool> reportDialog(QWidget *context, workspace::PharmacyWorkspace &workspace,
                               std::optional<QString> orderId = std::nullopt);
QCoro::Task<bool> pickupDialog(QWidget *context, workspace::PharmacyWorkspace &workspace,
                               QJsonObject order);
// Only while the workspace can act; reads the order afresh first (a failed read locks the
// desk with its text).
QCoro::Task<bool> returnDialog(QWidget *context, workspace::PharmacyWorkspace &workspace,
                               QJsonObject order);

} // namespace selvaro::desk
