#include "desk/order_action_dialogs.h"

#include "api/api_failure.h"
#include "api/request_paths.h"
#include "common/json_fields.h"
#include "desk/dialog_fields.h"
#include "rules/order_format.h"
#include "ui/action_send.h"
#include "ui/builders.h"
#include "workspace/pharmacy_workspace.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;
using workspace::PharmacyWorkspace;

namespace {

const QString kBack = u"رجوع"_s;

QVBoxLayout *dialogColumn(ui::BusinessDialog *dialog, const QString &title,
                          const QString &titleName)
{
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 18);
    column->setSpacing(10);
    auto *heading = ui::makeLabel(title, u"title"_s, dialog);
    heading->setObjectName(titleName);
    heading->setWordWrap(true);
    column->addWidget(heading);
    return column;
}

// A labelled text area of `minLines` to `maxLines` lines that holds at most `maxLength`
// characters (longer pastes are cut).
QPlainTextEdit *textArea(QWidget *parent, QVBoxLayout *column, const QString &label,
                         const QString &objectName, int minLines, int maxLines, int maxLength)
{
    auto *caption = ui::makeLabel(label, u"fieldLabel"_s, parent);
    column->addWidget(caption);
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(label);
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    edit->setMinimumHeight(line * minLines + 16);
    edit->setMaximumHeight(line * maxLines + 16);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxLength] {
        const QString text = edit->toPlainText();
        if (text.size() <= maxLength)
            return;
        QSignalBlocker block(edit);
        edit->setPlainText(text.left(maxLength));
        edit->moveCursor(QTextCursor::End);
    });
    column->addWidget(edit);
    return edit;
}

QLineEdit *lineField(QWidget *parent, QVBoxLayout *column, const QString &label,
                     const QString &objectName, int maxLength)
{
    auto *caption = ui::makeLabel(label, u"fieldLabel"_s, parent);
    column->addWidget(caption);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setMaxLength(maxLength);
    caption->setBuddy(edit);
    column->addWidget(edit);
    return edit;
}

QComboBox *choiceMenu(QWidget *parent, QVBoxLayout *column, const QString &label,
                      const QString &objectName, const QList<Choice> &choices)
{
    auto *caption = ui::makeLabel(label, u"fieldLabel"_s, parent);
    column->addWidget(caption);
    auto *menu = new QComboBox(parent);
    menu->setObjectName(objectName);
    for (const Choice &c : choices)
        menu->addItem(c.label, c.value);
    menu->setCurrentIndex(0);
    caption->setBuddy(menu);
    column->addWidget(menu);
    return menu;
}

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
    dialog->setSender(ui::actionSender(workspace, action));
    const auto result = co_await ui::businessDialog(context, dialog);
    co_return result.has_value();
}

// The return dialog's result names its action; a result without one sends nothing.
QCoro::Task<ui::BusinessDialog::SendOutcome> sendNamedAction(PharmacyWorkspace &workspace,
                                                             QJsonObject body)
{
    const std::optional<workspace::Action> action =
        workspace::actionNamed(body.take(u"action"_s).toString());
    if (!action)
        co_return ui::BusinessDialog::SendOutcome{};
    co_return co_await ui::sendAction(workspace, *action, body);
}

QWidget *dialogParent(QWidget *context)
{
    return context ? context->window() : nullptr;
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
    m_code = lineField(this, column, u"OTP المعروض للمريض"_s, u"pickupCode"_s, 4);
    // Codes are read digit by digit from the patient's screen: left to right.
    m_code->setLayoutDirection(Qt::LeftToRight);
    m_code->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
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

// ---- return -------------------------------------------------------------------------------

ReturnDialog::ReturnDialog(const QJsonObject &freshOrder, QWidget *parent)
    : ui::BusinessDialog(parent)
    , m_mode(returnMode(freshOrder))
    , m_orderId(textOf(freshOrder, u"id"_s))
    , m_requestId(textOf(freshOrder, u"activeReturnRequestId"_s))
    , m_request(freshOrder.value(u"activeReturnRequest"_s).toObject())
    , m_lines(returnLines(freshOrder))
{
    setObjectName(u"returnDialog"_s);
    const QString title = m_mode == ReturnMode::refund ? u"تأكيد رد المبلغ للمريض"_s
                          : m_mode == ReturnMode::review ? u"مراجعة طلب الاسترجاع"_s
                                                         : u"إنشاء طلب استرجاع"_s;
    auto *outer = dialogColumn(this, title, u"returnTitle"_s);
    setFixedWidth(540);
    resize(540, 620);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"returnScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(8);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *warning = ui::makeLabel(
        u"لا يُرد المبلغ إلى محفظة المكافآت. افحص المرتجع في الصيدلية؛ لا تعِد الدواء للمخزون تلقائيًا."_s,
        u"subtitle"_s, content);
    warning->setObjectName(u"returnWarning"_s);
    warning->setWordWrap(true);
    column->addWidget(warning);

    if (m_mode != ReturnMode::create) {
        auto add = [&](const QString &text, const QString &name) {
            auto *label = ui::makeLabel(text, {}, content);
            label->setObjectName(name);
            label->setWordWrap(true);
            column->addWidget(label);
        };
        add(u"سبب الاسترجاع: "_s + textOf(m_request, u"reason"_s), u"returnRequestReason"_s);
        for (const QJsonValue &entry : m_request.value(u"items"_s).toArray()) {
            const QJsonObject item = entry.toObject();
            add(isolated(textOf(item, u"name"_s)) + u" × "_s + textOf(item, u"quantity"_s),
                u"returnRequestItem"_s);
        }
        add(u"المبلغ المعتمد: "_s + money(numberOf(m_request, u"refundMillis"_s) / 1000.0),
            u"returnRequestAmount"_s);
    }

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    auto *back = _button(kBack, u"text"_s, u"returnBack"_s);
    row->addWidget(back);
    connect(back, &QPushButton::clicked, this, &ReturnDialog::dismiss);

    switch (m_mode) {
    case ReturnMode::create:
    case ReturnMode::showOnly: {
        if (m_mode == ReturnMode::create) {
            for (int i = 0; i < m_lines.size(); ++i) {
                const ReturnLine &line = m_lines.at(i);
                auto *edit = lineField(content, column,
                                       isolated(line.name) + u" • المتبقي "_s +
                                           QString::number(line.remaining),
                                       u"returnQuantity%1"_s.arg(i), 9);
                edit->setText(u"0"_s);
                edit->setInputMethodHints(Qt::ImhDigitsOnly);
                m_quantities.append(edit);
                auto *error = fieldError(content, u"returnQuantityError%1"_s.arg(i));
                column->addWidget(error);
                m_quantityErrors.append(error);
            }
        }
        m_reason = textArea(content, column, u"سبب الاسترجاع"_s, u"returnReason"_s, 2, 4,
                            kReturnReasonMaxLength);
        m_reasonError = fieldError(content, u"returnReasonError"_s);
        column->addWidget(m_reasonError);
        auto *send = _button(u"إرسال طلب الاسترجاع"_s, u"filled"_s, u"returnSendRequest"_s);
        row->addWidget(send);
        connect(send, &QPushButton::clicked, this, &ReturnDialog::sendRequest);
        addSendShortcut(send);
        break;
    }
    case ReturnMode::review: {
        m_reason = textArea(content, column, u"سبب الرفض (عند الرفض)"_s, u"returnRejectReason"_s, 2,
                            4, kReturnReasonMaxLength);
        m_reasonError = fieldError(content, u"returnReasonError"_s);
        column->addWidget(m_reasonError);
        auto *reject = _button(u"رفض مع توضيح السبب"_s, u"danger"_s, u"returnReject"_s);
        auto *accept = _button(u"قبول وإرسال رمز للمريض"_s, u"filled"_s, u"returnAccept"_s);
        row->addWidget(reject);
        row->addWidget(accept);
        connect(reject, &QPushButton::clicked, this, &ReturnDialog::rejectRequest);
        connect(accept, &QPushButton::clicked, this, &ReturnDialog::acceptRequest);
        break;
    }
    case ReturnMode::refund: {
        auto *note = ui::makeLabel(
            u"بعد رد المبلغ، اطلب رمز الاسترجاع المكون من 6 أرقام من المريض. رمز الاستلام القديم لا يصلح."_s,
            u"muted"_s, content);
        note->setObjectName(u"returnRefundNote"_s);
        note->setWordWrap(true);
        column->addWidget(note);
        m_channel = choiceMenu(content, column, u"طريقة رد المبلغ"_s, u"returnChannel"_s,
                               paymentChannels());
        m_reference = lineField(content, column, u"مرجع إثبات رد المبلغ"_s, u"returnReference"_s,
                                kReceiptReferenceMaxLength);
        m_referenceError = fieldError(content, u"returnReferenceError"_s);
        column->addWidget(m_referenceError);
        m_code = lineField(content, column, u"رمز الاسترجاع من المريض"_s, u"returnCode"_s, 6);
        m_code->setLayoutDirection(Qt::LeftToRight);
        m_code->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        m_code->setInputMethodHints(Qt::ImhDigitsOnly);
        m_codeError = fieldError(content, u"returnCodeError"_s);
        column->addWidget(m_codeError);
        m_refunded = new QCheckBox(u"رددت المبلغ كاملًا للمرتجع المحدد إلى المريض"_s, content);
        m_refunded->setObjectName(u"returnRefunded"_s);
        column->addWidget(m_refunded);
        auto *confirm = _button(u"تحقق من الرمز ووثّق رد المبلغ"_s, u"filled"_s, u"returnRefund"_s);
        confirm->setEnabled(false);
        confirm->setToolTip(u"أكّد رد المبلغ كاملًا أولًا"_s);
        row->addWidget(confirm);
        connect(m_refunded, &QCheckBox::toggled, confirm, [this, confirm](bool on) {
            if (!closing() && !sending())
                confirm->setEnabled(on);
        });
        connect(confirm, &QPushButton::clicked, this, &ReturnDialog::refund);
        // The code is the last thing typed: Enter there sends, as in the pickup dialog.
        connect(m_code, &QLineEdit::returnPressed, this, &ReturnDialog::refund);
        addSendShortcut(confirm);
        break;
    }
    }
    column->addStretch(1);
    outer->addSpacing(6);
    outer->addLayout(row);
}

QPushButton *ReturnDialog::_button(const QString &text, const QString &kind,
                                   const QString &objectName)
{
    auto *button = ui::makeButton(text, kind, objectName, this);
    button->setAutoDefault(false);
    return button;
}

void ReturnDialog::sendRequest()
{
    if (closing())
        return;
    bool valid = true;
    QJsonArray items;
    for (int i = 0; i < m_quantities.size(); ++i) {
        const auto quantity = returnQuantity(m_quantities.at(i)->text(), m_lines.at(i).remaining);
        showFieldError(m_quantityErrors.at(i), quantity ? QString() : kRemainingQuantityMessage);
        if (!quantity)
            valid = false;
        else if (*quantity > 0)
            items.append(
                QJsonObject{{u"lineId"_s, m_lines.at(i).lineId}, {u"quantity"_s, *quantity}});
    }
    const QString reason = m_reason->toPlainText();
    const bool reasonOk = returnReasonValid(reason);
    // Without any quantity there is nothing to ask for: the dialog stays as it is.
    if (valid && items.isEmpty()) {
        showFieldError(m_reasonError, {});
        return;
    }
    showFieldError(m_reasonError, reasonOk ? QString() : kReturnReasonMessage);
    if (!valid || !reasonOk)
        return;
    submit(QJsonObject{{u"action"_s, workspace::actionName(workspace::Action::returnRequest)},
                       {u"orderId"_s, m_orderId},
                       {u"items"_s, items},
                       {u"reason"_s, reason.trimmed()}});
}

void ReturnDialog::acceptRequest()
{
    if (closing() || m_mode != ReturnMode::review)
        return;
    submit(QJsonObject{{u"action"_s, workspace::actionName(workspace::Action::returnReview)},
                       {u"orderId"_s, m_orderId},
                       {u"returnRequestId"_s, m_requestId},
                       {u"status"_s, u"approved"_s}});
}

void ReturnDialog::rejectRequest()
{
    if (closing() || m_mode != ReturnMode::review)
        return;
    const QString reason = m_reason->toPlainText().trimmed();
    if (reason.size() < 2) {
        showFieldError(m_reasonError, kRejectReasonMessage);
        return;
    }
    submit(QJsonObject{{u"action"_s, workspace::actionName(workspace::Action::returnReview)},
                       {u"orderId"_s, m_orderId},
                       {u"returnRequestId"_s, m_requestId},
                       {u"status"_s, u"rejected"_s},
                       {u"reason"_s, reason}});
}

void ReturnDialog::refund()
{
    if (closing() || m_mode != ReturnMode::refund || !m_refunded->isChecked())
        return;
    const QString reference = m_reference->text().trimmed();
    const auto code = codeOf(m_code->text(), 6);
    showFieldError(m_referenceError, reference.isEmpty() ? kReferenceMessage : QString());
    showFieldError(m_codeError, code ? QString() : kReturnCodeMessage);
    if (reference.isEmpty() || !code)
        return;
    submit(QJsonObject{{u"action"_s, workspace::actionName(workspace::Action::refund)},
                       {u"orderId"_s, m_orderId},
                       {u"returnRequestId"_s, m_requestId},
                       {u"items"_s, requestedItems(m_request)},
                       {u"refundConfirmed"_s, true},
                       {u"refundChannel"_s, m_channel->currentData().toString()},
                       {u"receiptReference"_s, reference},
                       {u"otpCode"_s, *code}});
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

QCoro::Task<bool> returnDialog(QWidget *context, PharmacyWorkspace &workspace, QJsonObject order)
{
    if (!workspace.canAct())
        co_return false;
    QPointer<QWidget> caller(context);
    QJsonObject fresh;
    try {
        fresh = co_await workspace.gateway().get(api::orderPath(textOf(order, u"id"_s)),
                                                 workspace.pharmacyId());
    } catch (const api::ApiFailure &failure) {
        workspace.lock(failure.message());
        co_return false;
    } catch (...) {
        workspace.lock();
        co_return false;
    }
    if ((context && (!caller || !caller->isVisible())) || !workspace.canAct())
        co_return false;
    auto *dialog = new ReturnDialog(fresh, dialogParent(caller));
    // The body names its action: a request, a review or the refund.
    dialog->setSender([&workspace](QVariant value) {
        return sendNamedAction(workspace, value.toJsonObject());
    });
    const auto result = co_await ui::businessDialog(caller, dialog);
    co_return result.has_value();
}

} // namespace selvaro::desk
