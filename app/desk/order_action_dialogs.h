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

// Each opens its dialog over `context` and, when it closes with a result, hands it to mutate.
// Answers whether the back end confirmed the action.
QCoro::Task<bool> cancelDialog(QWidget *context, workspace::PharmacyWorkspace &workspace,
                               QJsonObject order);
QCoro::Task<bool> reportDialog(QWidget *context, workspace::PharmacyWorkspace &workspace,
                               std::optional<QString> orderId = std::nullopt);
QCoro::Task<bool> pickupDialog(QWidget *context, workspace::PharmacyWorkspace &workspace,
                               QJsonObject order);
} // namespace selvaro::desk
