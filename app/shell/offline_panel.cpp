#include "shell/offline_panel.h"

#include "ui/builders.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvaro::shell {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;

OfflinePanel::OfflinePanel(workspace::PharmacyWorkspace &workspace, QWidget *parent)
    : QWidget(parent), m_workspace(workspace)
{
    setObjectName(u"offlinePanel"_s);
    auto *outer = new QHBoxLayout(this);
    outer->addStretch(1);
    auto *columnHost = new QWidget(this);
    columnHost->setFixedWidth(480);
    auto *column = new QVBoxLayout(columnHost);
    column->setSpacing(16);
    column->addStretch(1);

    m_icon = new QLabel(columnHost);
    m_icon->setObjectName(u"offlineIcon"_s);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    auto *title = ui::makeLabel(u"يلزم الاتصال بالخادم"_s, {}, columnHost);
    title->setObjectName(u"offlineTitle"_s);
    title->setStyleSheet(u"font-size: 28px; font-weight: 700;"_s);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    m_message = ui::makeLabel({}, u"subtitle"_s, columnHost);
    m_message->setObjectName(u"offlineMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    m_pending = ui::makeLabel(u"توجد عملية تحتاج التحقق من نتيجتها. لن تُرسل تلقائيًا."_s, u"error"_s,
                          columnHost);
    m_pending->setObjectName(u"offlinePending"_s);
    m_pending->setAlignment(Qt::AlignCenter);
    m_pending->setWordWrap(true);
    column->addWidget(m_pending);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto *reconnect = ui::makeButton(u"إعادة الاتصال والتحقق"_s, u"filled"_s, u"offlineReconnect"_s, columnHost);
    auto *signOut = ui::makeButton(u"تسجيل الخروج"_s, u"outlined"_s, u"offlineSignOut"_s, columnHost);
    buttons->addWidget(reconnect);
    buttons->addWidget(signOut);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    outer->addWidget(columnHost);
    outer->addStretch(1);

    connect(reconnect, &QPushButton::clicked, this, [this] { m_workspace.reconnectAndCheck(); });
    connect(signOut, &QPushButton::clicked, this, [this] { m_workspace.logout(); });
    connect(&m_workspace, &workspace::PharmacyWorkspace::changed, this, &OfflinePanel::rebuild);
    rebuild();
}

void OfflinePanel::rebuild()
{
    const auto &theme = ui::currentTheme();
    ui::icons::setGlyph(m_icon, ui::icons::cloudOff, 72, theme.primary);
    const QString &error = m_workspace.errorMessage();
    m_message->setText(error.isEmpty() ? u"التطبيق يعمل أونلاين فقط."_s : error);
    m_pending->setVisible(m_workspace.pending().has_value());
}

} // namespace selvaro::shell
