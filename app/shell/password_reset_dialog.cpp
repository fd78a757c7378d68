#include "shell/password_reset_dialog.h"

#include "ui/builders.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace selvaro::shell {

using namespace Qt::Literals::StringLiterals;

const QString PasswordResetDialog::invalidEmailText = u"أدخل بريدًا إلكترونيًا صحيحًا"_s;
const QString PasswordResetDialog::sendFailedText = u"تعذر إرسال الرابط. تحقق من الاتصال وحاول لاحقًا."_s;

PasswordResetDialog::PasswordResetDialog(SendFunction send, QString initialEmail, QWidget *parent)
    : ui::BusinessDialog(parent), m_send(std::move(send))
{
    setObjectName(u"passwordResetDialog"_s);
    setWindowTitle(u"استعادة كلمة المرور"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 18);
    column->setSpacing(16);
    auto *title = ui::makeLabel(u"استعادة كلمة المرور"_s, u"title"_s, this);
    title->setObjectName(u"resetTitle"_s);
    column->addWidget(title);

    m_pages = new QStackedWidget(this);
    m_pages->setMaximumWidth(380);
    m_pages->setMinimumWidth(340);

    auto *editing = new QWidget(m_pages);
    auto *form = new QVBoxLayout(editing);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    auto *intro = ui::makeLabel(
        u"أدخل بريد حسابك. سنرسل إليه رابطًا آمنًا لتعيين كلمة مرور جديدة."_s, {}, editing);
    intro->setObjectName(u"resetIntro"_s);
    intro->setWordWrap(true);
    form->addWidget(intro);
    form->addSpacing(6);
    auto *label = ui::makeLabel(u"البريد الإلكتروني"_s, u"fieldLabel"_s, editing);
    form->addWidget(label);
    m_email = new QLineEdit(initialEmail, editing);
    m_email->setObjectName(u"resetEmail"_s);
    // Addresses are Latin text: the field reads left to right whatever the screen does.
    m_email->setLayoutDirection(Qt::LeftToRight);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    label->setBuddy(m_email);
    form->addWidget(m_email);
    m_error = ui::makeLabel({}, u"fieldError"_s, editing);
    m_error->setObjectName(u"resetFieldError"_s);
    m_error->setWordWrap(true);
    form->addWidget(m_error);
    m_pages->addWidget(editing);

    auto *done = ui::makeLabel(
        u"إذا كان هذا البريد مرتبطًا بحساب، سيصلك رابط لتعيين كلمة مرور جديدة. راجع البريد الوارد والرسائل غير المرغوب فيها."_s,
        {}, m_pages);
    done->setObjectName(u"resetSentText"_s);
    done->setWordWrap(true);
    done->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    m_pages->addWidget(done);
    column->addWidget(m_pages);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel = ui::makeButton(u"إلغاء"_s, u"text"_s, u"resetCancel"_s, this);
    m_cancel->setAutoDefault(false);
    actions->addWidget(m_cancel);
    m_submit = ui::makeButton(u"إرسال الرابط"_s, u"filled"_s, u"resetSubmit"_s, this);
    m_submit->setAutoDefault(false);
    m_submit->setMinimumWidth(132);
    auto *submitLayout = new QHBoxLayout(m_submit);
    submitLayout->setContentsMargins(0, 0, 0, 0);
    m_ring = new ui::ProgressRing(20, 2, m_submit);
    m_ring->setObjectName(u"resetProgress"_s);
    submitLayout->addWidget(m_ring, 0, Qt::AlignCenter);
    actions->addWidget(m_submit);
    column->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            dismiss();
    });
    connect(m_submit, &QPushButton::clicked, this, &PasswordResetDialog::submit);
    connect(m_email, &QLineEdit::returnPressed, this, &PasswordResetDialog::submit);
    _render();
    m_email->setFocus();
}

bool PasswordResetDialog::validEmail(const QString &trimmed)
{
    static const QRegularExpression pattern(u"^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"_s);
    return trimmed.size() <= 254 && pattern.match(trimmed).hasMatch();
}

void PasswordResetDialog::submit()
{
    if (m_busy || m_sent)
        return;
    const QString email = m_email->text().trimmed();
    if (!validEmail(email)) {
        m_fieldError = invalidEmailText;
        _render();
        return;
    }
    m_busy = true;
    m_fieldError.clear();
    _render();
    _send(email);
}

QCoro::Task<> PasswordResetDialog::_send(QString email)
{
    QPointer<PasswordResetDialog> self(this);
    bool ok = false;
    try {
        co_await m_send(email);
        ok = true;
    } catch (...) {
        ok = false;
    }
    if (!self || self->closing())
        co_return;
    if (ok)
        m_sent = true;
    else
        m_fieldError = sendFailedText;
    m_busy = false;
    _render();
}

void PasswordResetDialog::_render()
{
    m_pages->setCurrentIndex(m_sent ? 1 : 0);
    m_email->setEnabled(!m_busy);
    m_email->setProperty("invalid", !m_fieldError.isEmpty());
    m_email->style()->unpolish(m_email);
    m_email->style()->polish(m_email);
    m_error->setText(m_fieldError);
    m_error->setVisible(!m_fieldError.isEmpty());
    m_cancel->setText(m_sent ? u"تم"_s : u"إلغاء"_s);
    m_cancel->setEnabled(!m_busy);
    m_submit->setVisible(!m_sent);
    m_submit->setEnabled(!m_busy);
    m_submit->setText(m_busy ? QString() : u"إرسال الرابط"_s);
    m_ring->setVisible(m_busy);
    if (!m_busy && !m_sent && isVisible())
        m_email->setFocus();
}

} // namespace selvaro::shell
