#include "shell/banner_stack.h"

#include "shell/live_widgets.h"
#include "shell/sections.h"
#include "ui/builders.h"
#include "ui/business_dialog.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvaro::shell {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;

namespace {

class UnknownOutcomeDialog final : public ui::BusinessDialog
{
public:
    explicit UnknownOutcomeDialog(QWidget *parent) : ui::BusinessDialog(parent)
    {
        setObjectName(u"unknownOutcomeDialog"_s);
        const QString title = u"لم تُثبت نتيجة العملية بعد"_s;
        setWindowTitle(title);
        setAccessibleName(title);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 18);
        column->setSpacing(14);
        column->addWidget(ui::makeLabel(title, u"title"_s, this));
        auto *text = ui::makeLabel(
            u"يمكن إعادة إرسال العملية نفسها بمعرّفها الأصلي. الخادم يمنع تسجيلها مرتين."_s, {}, this);
        text->setWordWrap(true);
        text->setMaximumWidth(420);
        column->addWidget(text);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        column->addLayout(row);
        auto *wait = ui::makeButton(u"الانتظار"_s, u"text"_s, u"unknownOutcomeWait"_s, this);
        auto *retry = ui::makeButton(u"إعادة التحقق والإرسال"_s, u"filled"_s, u"unknownOutcomeRetry"_s, this);
        row->addWidget(wait);
        row->addWidget(retry);
        connect(wait, &QPushButton::clicked, this, [this] { finish(false); });
        connect(retry, &QPushButton::clicked, this, [this] { finish(true); });
    }
};

} // namespace

BannerStack::BannerStack(workspace::PharmacyWorkspace &workspace, OpenOrder openOrder,
                         std::function<void()> showNotifications, QWidget *parent)
    : QWidget(parent), m_workspace(workspace)
{
    setObjectName(u"bannerStack"_s);
    auto *banners = new QVBoxLayout(this);
    banners->setContentsMargins(24, 0, 24, 0);
    banners->setSpacing(10);

    // 1. Sending.
    m_progress = new QProgressBar(parent);
    m_progress->setObjectName(u"sendingProgress"_s);
    m_progress->setAccessibleName(u"جارٍ الإرسال"_s);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    banners->addSpacing(12);

    // 2. The application update's slot.
    m_updateSlot = new QWidget(this);
    m_updateSlot->setObjectName(u"updateBannerSlot"_s);
    auto *slotLayout = new QVBoxLayout(m_updateSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    if (QWidget *update = makeUpdateBanner(m_workspace, m_updateSlot))
        slotLayout->addWidget(update);
    else
        m_updateSlot->hide();
    banners->addWidget(m_updateSlot);

    // 3. A refresh refused by the rate limiter.
    m_loadError = new QFrame(this);
    m_loadError->setObjectName(u"loadErrorBanner"_s);
    m_loadError->setProperty("banner", u"tertiary"_s);
    auto *loadRow = new QHBoxLayout(m_loadError);
    loadRow->setContentsMargins(14, 10, 14, 10);
    m_loadErrorIcon = new QLabel(m_loadError);
    loadRow->addWidget(m_loadErrorIcon);
    m_loadErrorText = ui::makeLabel({}, {}, m_loadError);
    m_loadErrorText->setObjectName(u"loadErrorText"_s);
    m_loadErrorText->setStyleSheet(u"font-weight: 600;"_s);
    m_loadErrorText->setWordWrap(true);
    loadRow->addWidget(m_loadErrorText, 1);
    banners->addWidget(m_loadError);

    // 4. The live alert.
    m_alertBanner = new LiveAlertBanner(m_workspace, std::move(openOrder), std::move(showNotifications), this);
    banners->addWidget(m_alertBanner);

    // 5. The operation whose outcome is unknown.
    m_pendingBanner = new QFrame(this);
    m_pendingBanner->setObjectName(u"pendingBanner"_s);
    m_pendingBanner->setProperty("banner", u"tertiary"_s);
    auto *pendingRow = new QHBoxLayout(m_pendingBanner);
    pendingRow->setContentsMargins(14, 8, 10, 8);
    pendingRow->setSpacing(10);
    m_pendingIcon = new QLabel(m_pendingBanner);
    pendingRow->addWidget(m_pendingIcon);
    auto *pendingText = ui::makeLabel(
        u"جارٍ التحقق من نتيجة العملية. أُوقفت العمليات الجديدة لمنع التكرار."_s, {}, m_pendingBanner);
    pendingText->setObjectName(u"pendingText"_s);
    pendingText->setWordWrap(true);
    pendingRow->addWidget(pendingText, 1);
    m_checkPending = ui::makeButton(u"التحقق من النتيجة"_s, u"filled"_s, u"checkPendingButton"_s,
                                    m_pendingBanner);
    pendingRow->addWidget(m_checkPending);
    connect(m_checkPending, &QPushButton::clicked, this, [this] { resolve(); });
    banners->addWidget(m_pendingBanner);

    // 6. The last error.
    m_error = ui::makeLabel({}, u"error"_s, this);
    m_error->setObjectName(u"workspaceError"_s);
    m_error->setWordWrap(true);
    banners->addWidget(m_error);
    restyle();
}

void BannerStack::sync(bool showAlert)
{
    const auto &ws = m_workspace;
    const bool sending = ws.sending();
    m_progress->setVisible(sending);
    m_loadErrorText->setText(ws.loadError());
    m_loadError->setVisible(!ws.loadError().isEmpty());
    const auto alert = ws.activeAlert();
    showAlert = showAlert && alert.has_value();
    if (showAlert)
        m_alertBanner->setAlert(*alert, int(ws.alerts().size()) - 1);
    m_alertBanner->setVisible(showAlert);
    m_pendingBanner->setVisible(ws.pending().has_value());
    m_checkPending->setEnabled(!sending);
    m_error->setText(ws.errorMessage());
    m_error->setVisible(!ws.errorMessage().isEmpty());
}

void BannerStack::addAfterAlert(QWidget *banner)
{
    auto *banners = static_cast<QVBoxLayout *>(layout());
    banners->insertWidget(banners->indexOf(m_alertBanner) + 1, banner);
}

void BannerStack::restyle()
{
    const auto &theme = ui::currentTheme();
    icons::setGlyph(m_loadErrorIcon, icons::shield, 22, theme.onTertiaryContainer);
    icons::setGlyph(m_pendingIcon, icons::hourglass, 22, theme.onTertiaryContainer);
    m_alertBanner->restyle();
}

QCoro::Task<> BannerStack::resolve()
{
    QPointer<BannerStack> self(this);
    const workspace::OperationStatus status = co_await m_workspace.checkPending();
    if (!self || status != workspace::OperationStatus::unknown)
        co_return;
    const auto answer = co_await ui::businessDialog(this, new UnknownOutcomeDialog(window()));
    if (!self || !answer || !answer->toBool())
        co_return;
    co_await m_workspace.retryPending();
}

} // namespace selvaro::shell
