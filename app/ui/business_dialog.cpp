#include "ui/business_dialog.h"

#include "common/timings.h"
#include "ui/builders.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace selvaro::ui {

using namespace Qt::Literals::StringLiterals;

namespace {

QList<BusinessDialog *> &dialogRegistry()
{
    static QList<BusinessDialog *> open;
    return open;
}

} // namespace

BusinessDialog::BusinessDialog(QWidget *parent) : QDialog(parent)
{
    setModal(true);
    dialogRegistry().append(this);
}

BusinessDialog::~BusinessDialog()
{
    m_dying = true;
    dialogRegistry().removeAll(this);
    // A waiting caller is always answered, even if the dialog goes away under it.
    if (!m_closedEmitted) {
        m_closedEmitted = true;
        Q_EMIT closed();
    }
}

void BusinessDialog::finish(QVariant value)
{
    if (m_closing)
        return;
    m_value = std::move(value);
    _beginClose();
}

void BusinessDialog::dismiss()
{
    if (m_closing)
        return;
    m_value.reset();
    _beginClose();
}

void BusinessDialog::closeNow()
{
    if (m_transition)
        m_transition->stop();
    if (!m_closing)
        m_value.reset();
    m_closing = true;
    _endClose();
}

void BusinessDialog::dismissRequested()
{
    if (m_sending || !closeAllowed())
        return;
    dismiss();
}

void BusinessDialog::reject()
{
    dismissRequested();
}

void BusinessDialog::closeEvent(QCloseEvent *event)
{
    if (m_closedEmitted) {
        event->accept();
        return;
    }
    event->ignore();
    if (!m_closing)
        dismissRequested();
}

QCoro::Task<> BusinessDialog::submit(QVariant value)
{
    if (m_closing || m_sending)
        co_return;
    if (!m_sender) {
        finish(std::move(value));
        co_return;
    }
    QPointer<BusinessDialog> self(this);
    m_sending = true;
    if (m_refusal)
        m_refusal->hide();
    sendingChanged(true);
    // Held for the await: a sender that is a coroutine lambda keeps its captures in its
    // closure, and the dialog may drop or replace its own copy meanwhile.
    const Sender sender = m_sender;
    const SendOutcome outcome = co_await sender(value);
    if (!self || m_closing)
        co_return;
    m_sending = false;
    sendingChanged(false);
    if (outcome.done)
        finish(std::move(value));
    else if (!outcome.refusal.isEmpty())
        showRefusal(outcome.refusal);
    else
        dismiss();
}

void BusinessDialog::addSendShortcut(QAbstractButton *button)
{
    for (const QKeySequence &keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible())
                button->click();
        });
    }
    const QString hint =
        button->toolTip().isEmpty() ? u"Ctrl+Enter"_s : button->toolTip() + u" • Ctrl+Enter"_s;
    button->setToolTip(hint);
}

void BusinessDialog::sendingChanged(bool sending)
{
    setCursor(sending ? Qt::BusyCursor : Qt::ArrowCursor);
    if (sending) {
        m_heldButtons.clear();
        for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
            if (button->isEnabled() && qobject_cast<QPushButton *>(button)) {
                button->setEnabled(false);
                m_heldButtons.append(button);
            }
        }
        return;
    }
    for (const QPointer<QAbstractButton> &button : std::as_const(m_heldButtons)) {
        if (button)
            button->setEnabled(true);
    }
    m_heldButtons.clear();
}

void BusinessDialog::showRefusal(const QString &message)
{
    if (!m_refusal) {
        m_refusal = makeLabel({}, u"error"_s, this);
        m_refusal->setObjectName(u"dialogRefusal"_s);
        m_refusal->setWordWrap(true);
        // Above the row of buttons, which every dialog's column ends with.
        if (auto *column = qobject_cast<QBoxLayout *>(layout()))
            column->insertWidget(std::max(0, column->count() - 1), m_refusal);
    }
    m_refusal->setText(message);
    m_refusal->setAccessibleName(message);
    m_refusal->show();
    QAccessibleEvent said(m_refusal, QAccessible::Alert);
    QAccessible::updateAccessibility(&said);
}

void BusinessDialog::_beginClose()
{
    m_closing = true;
    // The dialog leaves at once and a picture of it fades where it stood: a modal dialog
    // still shown, fading or not, would keep every press from the window behind it, which may
    // already offer the next step (the receipt right after a hand-over).
    if (isVisible()) {
        auto *picture = new QLabel(parentWidget(), Qt::Tool | Qt::FramelessWindowHint |
                                                       Qt::WindowTransparentForInput |
                                                       Qt::WindowDoesNotAcceptFocus);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->setAttribute(Qt::WA_ShowWithoutActivating);
        picture->setPixmap(grab());
        picture->setGeometry(geometry());
        connect(this, &QObject::destroyed, picture, &QObject::deleteLater);
        m_fading = picture;
        picture->show();
        hide();
    }
    auto *transition = new QVariantAnimation(this);
    m_transition = transition;
    transition->setStartValue(1.0);
    transition->setEndValue(0.0);
    transition->setDuration(int(Timings::production().dialogClosingTransition.count()));
    connect(transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (m_fading)
            m_fading->setWindowOpacity(v.toDouble());
    });
    connect(transition, &QVariantAnimation::finished, this, &BusinessDialog::_endClose);
    transition->start(QAbstractAnimation::DeleteWhenStopped);
}

void BusinessDialog::_endClose()
{
    if (m_closedEmitted)
        return;
    m_closedEmitted = true;
    dialogRegistry().removeAll(this);
    delete m_fading;
    QDialog::done(m_value ? QDialog::Accepted : QDialog::Rejected);
    Q_EMIT closed();
}

QList<BusinessDialog *> openBusinessDialogs()
{
    return dialogRegistry();
}

QCoro::Task<std::optional<QVariant>> businessDialog(QWidget *context, BusinessDialog *dialog)
{
    QPointer<BusinessDialog> guard(dialog);
    if (context && !dialog->parentWidget())
        dialog->setParent(context->window(), dialog->windowFlags() | Qt::Dialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->open();
    co_await qCoro(dialog, &BusinessDialog::closed);
    std::optional<QVariant> value;
    if (guard) {
        value = guard->value();
        if (!guard->dying())
            guard->deleteLater();
    }
    co_return value;
}

namespace {

class ConfirmDialog final : public BusinessDialog
{
public:
    ConfirmDialog(const QString &title, const QString &message, bool enterKeeps, QWidget *parent)
        : BusinessDialog(parent)
    {
        setObjectName(u"confirmDialog"_s);
        setWindowTitle(title);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 18);
        column->setSpacing(14);
        auto *heading = makeLabel(title, u"title"_s, this);
        heading->setObjectName(u"confirmTitle"_s);
        column->addWidget(heading);
        auto *text = makeLabel(message, {}, this);
        text->setObjectName(u"confirmMessage"_s);
        text->setWordWrap(true);
        text->setMaximumWidth(420);
        column->addWidget(text);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *back = makeButton(u"رجوع"_s, u"text"_s, u"confirmBack"_s, this);
        auto *ok = makeButton(u"تأكيد"_s, u"filled"_s, u"confirmOk"_s, this);
        row->addWidget(back);
        row->addWidget(ok);
        column->addLayout(row);
        connect(back, &QPushButton::clicked, this, [this] { finish(false); });
        connect(ok, &QPushButton::clicked, this, [this] { finish(true); });
        (enterKeeps ? back : ok)->setDefault(true);
    }
};

} // namespace

QCoro::Task<bool> confirm(QWidget *context, QString title, QString message, bool enterKeeps)
{
    auto *dialog =
        new ConfirmDialog(title, message, enterKeeps, context ? context->window() : nullptr);
    const auto answer = co_await businessDialog(context, dialog);
    co_return answer && answer->toBool();
}

} // namespace selvaro::ui
