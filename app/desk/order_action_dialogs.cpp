#include "desk/order_action_dialogs.h"

#include "common/api_failure.h"
#include "common/json_fields.h"
#include "dialogs/action_send.h"
#include "dialogs/order_dialog_form.h"
#include "rules/order_format.h"
#include "ui/builders.h"
#include "workspace/pharmacy_workspace.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;
using workspace::PharmacyWorkspace;

namespace {

const QString kBack = u"رجوع"_s;

QHBoxLayout *buttonRow(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    column->addSpacing(6);
    column->addLayout(row);
    return row;
}

QPushButton *addButton(QHBoxLayout *row, QWidget *parent, const QString &text, const QString &kind,
                       const QString &objectName)
{
    auto *button = ui::makeButton(text, kind, objectName, parent);
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

// The dialog sends its result itself and stays open on a refusal; answers whether the back
// end confirmed it.
QCoro::Task<bool> sendResult(QWidget *context, PharmacyWorkspace &workspace,
                             ui::BusinessDialog *dialog, workspace::Action action)
{
    dialog->setSender(dialogs::actionSender(workspace, action));
    const auto result = co_await ui::businessDialog(context, dialog);
    co_return result.has_value();
}

} // namespace

// ---- cancel -------------------------------------------------------------------------------

CancelDialog::CancelDialog(QString orderId, QWidget *parent)
    : ui::BusinessDialog(parent), m_orderId(std::move(orderId))
{
    setObjectName(u"cancelDialog"_s);
    auto *column = dialogColumn(this, u"سبب إلغاء الطلب"_s, u"cancelTitle"_s);
    setMinimumWidth(420);
    m_reason =
        textArea(this, column, u"سبب الإلغاء"_s, u"cancelReason"_s, 2, 4, kCancelReasonMaxLength);
    m_error = fieldError(this, u"cancelReasonError"_s);
    column->addWidget(m_error);
    auto *row = buttonRow(column);
    auto *back = addButton(row, this, kBack, u"text"_s, u"cancelBack"_s);
    m_confirm = addButton(row, this, u"تأكيد الإلغاء"_s, u"danger"_s, u"cancelConfirm"_s);
    connect(back, &QPushButton::clicked, this, &CancelDialog::dismiss);
    connect(m_confirm, &QPushButton::clicked, this, &CancelDialog::submit);
    addSendShortcut(m_confirm);
    m_reason->setFocus();
}

void CancelDialog::submit()
{
    if (closing() || !m_confirm->isEnabled())
        return;
    const QString reason = m_reason->toPlainText();
    if (!cancelReasonValid(reason)) {
        showFieldError(m_error, kWriteReasonMessage);
        return;
    }
    showFieldError(m_error, {});
    // One press sends: the buttons stay off while the action runs.
    ui::BusinessDialog::submit(
        QJsonObject{{u"orderId"_s, m_orderId}, {u"reason"_s, reason.trimmed()}});
}

// ---- report -------------------------------------------------------------------------------

ReportDialog::ReportDialog(std::optional<QString> orderId, QWidget *parent)
    : ui::BusinessDialog(parent), m_orderId(std::move(orderId))
{
    setObjectName(u"reportDialog"_s);
    auto *column = dialogColumn(this, u"بلاغ مباشر للإدارة"_s, u"reportTitle"_s);
    setFixedWidth(480);
    m_category = choiceMenu(this, column, u"نوع البلاغ"_s, u"reportCategory"_s, reportCategories());
    m_details = textArea(this, column, u"تفاصيل البلاغ"_s, u"reportDetails"_s, 4, 6,
                         kReportDetailsMaxLength);
    m_error = fieldError(this, u"reportDetailsError"_s);
    column->addWidget(m_error);
    auto *row = buttonRow(column);
    auto *back = addButton(row, this, kBack, u"text"_s, u"reportBack"_s);
    m_send = addButton(row, this, u"إرسال البلاغ"_s, u"filled"_s, u"reportSend"_s);
    connect(back, &QPushButton::clicked, this, &ReportDialog::dismiss);
    connect(m_send, &QPushButton::clicked, this, &ReportDialog::submit);
    addSendShortcut(m_send);
}

void ReportDialog::submit()
{
    if (closing() || !m_send->isEnabled())
        return;
    const QString details = m_details->toPlainText();
    if (!reportDetailsValid(details)) {
        showFieldError(m_error, kReportDetailsMessage);
        return;
    }
    showFieldError(m_error, {});
    QJsonObject body{{u"category"_s, m_category->currentData().toString()},
                     {u"details"_s, details}};
    if (m_orderId)
        body.insert(u"orderId"_s, *m_orderId);
    ui::BusinessDialog::submit(body);
}

// ---- pickup -------------------------------------------------------------------------------

PickupDialog::PickupDialog(const QJsonObject &order, QWidget *parent)
    : ui::BusinessDialog(parent), m_orderId(textOf(order, u"id"_s))
{
    setObjectName(u"pickupDialog"_s);
    auto *column = dialogColumn(this, u"تأكيد الاستلام برمز المريض"_s, u"pickupTitle"_s);
    setFixedWidth(420);
    auto *amount =
        ui::makeLabel(u"المبلغ المطلوب: "_s + money(order.value(u"totalPrice"_s)), {}, this);
    amount->setObjectName(u"pickupAmount"_s);
    amount->setStyleSheet(u"font-size: 22pt; font-weight: 700;"_s);
    amount->setWordWrap(true);
    column->addWidget(amount);
    m_channel = choiceMenu(this, column, u"وسيلة الدفع لدى الصيدلية"_s, u"pickupChannel"_s,
                           paymentChannels());
    m_code = codeField(this, column, u"OTP المعروض للمريض"_s, u"pickupCode"_s, 4);
    m_error = fieldError(this, u"pickupCodeError"_s);
    column->addWidget(m_error);
    m_received = new QCheckBox(u"استلمت الدفع وسلّمت الطلب للمريض"_s, this);
    m_received->setObjectName(u"pickupReceived"_s);
    column->addWidget(m_received);
    auto *note =
        ui::makeLabel(u"لا يُغلق الطلب إلا بعد التحقق من الرمز على الخادم."_s, u"muted"_s, this);
    note->setObjectName(u"pickupNote"_s);
    note->setWordWrap(true);
    column->addWidget(note);
    auto *row = buttonRow(column);
    auto *back = addButton(row, this, kBack, u"text"_s, u"pickupBack"_s);
    m_confirm = addButton(row, this, u"التحقق وإتمام الاستلام"_s, u"filled"_s, u"pickupConfirm"_s);
    m_confirm->setEnabled(false);
    m_confirm->setToolTip(u"أكّد استلام الدفع وتسليم الطلب أولًا"_s);
    connect(m_received, &QCheckBox::toggled, this, [this](bool on) {
        if (!sending())
            m_confirm->setEnabled(on);
    });
    connect(back, &QPushButton::clicked, this, &PickupDialog::dismiss);
    connect(m_confirm, &QPushButton::clicked, this, &PickupDialog::submit);
    connect(m_code, &QLineEdit::returnPressed, this, &PickupDialog::submit);
}

void PickupDialog::showRefusal(const QString &message)
{
    // A refused code is typed again; the payment channel and the box stay as they were.
    m_code->clear();
    showFieldError(m_error, message);
    m_code->setFocus(Qt::OtherFocusReason);
    QAccessibleEvent said(m_error, QAccessible::Alert);
    QAccessible::updateAccessibility(&said);
}

void PickupDialog::showEvent(QShowEvent *event)
{
    ui::BusinessDialog::showEvent(event);
    m_code->setFocus(Qt::OtherFocusReason);
}

void PickupDialog::submit()
{
    if (closing() || sending() || !m_received->isChecked())
        return;
    const auto code = codeOf(m_code->text(), 4);
    if (!code) {
        showFieldError(m_error, kPickupCodeMessage);
        return;
    }
    showFieldError(m_error, {});
    ui::BusinessDialog::submit(
        QJsonObject{{u"orderId"_s, m_orderId},
                    {u"otpCode"_s, *code},
                    {u"paymentChannel"_s, m_channel->currentData().toString()},
                    {u"paymentReceived"_s, true}});
}

// ---- the actions --------------------------------------------------------------------------

QCoro::Task<bool> cancelDialog(QWidget *context, PharmacyWorkspace &workspace, QJsonObject order)
{
    auto *dialog = new CancelDialog(textOf(order, u"id"_s), dialogParent(context));
    co_return co_await sendResult(context, workspace, dialog, workspace::Action::cancel);
}

QCoro::Task<bool> reportDialog(QWidget *context, PharmacyWorkspace &workspace,
                               std::optional<QString> orderId)
{
    auto *dialog = new ReportDialog(std::move(orderId), dialogParent(context));
    co_return co_await sendResult(context, workspace, dialog, workspace::Action::report);
}

QCoro::Task<bool> pickupDialog(QWidget *context, PharmacyWorkspace &workspace, QJsonObject order)
{
    auto *dialog = new PickupDialog(order, dialogParent(context));
    co_return co_await sendResult(context, workspace, dialog, workspace::Action::complete);
}

} // namespace selvaro::desk
