#include "dialogs/return_dialog.h"

#include "common/api_failure.h"
#include "api/request_paths.h"
#include "common/json_fields.h"
#include "dialogs/action_send.h"
#include "dialogs/order_dialog_form.h"
#include "rules/millis.h"
#include "rules/order_format.h"
#include "ui/builders.h"
#include "workspace/pharmacy_workspace.h"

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

// The return dialog's result names its action; a result without one sends nothing.
QCoro::Task<ui::BusinessDialog::SendOutcome> sendNamedAction(PharmacyWorkspace &workspace,
                                                             QJsonObject body)
{
    const std::optional<workspace::Action> action =
        workspace::actionNamed(body.take(u"action"_s).toString());
    if (!action)
        co_return ui::BusinessDialog::SendOutcome{};
    co_return co_await dialogs::sendAction(workspace, *action, body);
}

} // namespace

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
    QScrollArea *scroll = ui::makeScrollArea(u"returnScroll"_s, this, ui::Sideways::Never);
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
        const commerce::Millis refund = commerce::millisOr0(m_request, u"refundMillis");
        add(u"المبلغ المعتمد: "_s + commerce::moneyText(refund), u"returnRequestAmount"_s);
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
        m_code = codeField(content, column, u"رمز الاسترجاع من المريض"_s, u"returnCode"_s, 6);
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
