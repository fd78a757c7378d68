#include "shell/update_banner.h"

#include "common/json_fields.h"
#include "ui/builders.h"
#include "workspace/auto_updater.h"
#include "workspace/pharmacy_workspace.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace selvaro::shell {

using namespace Qt::Literals::StringLiterals;

UpdateBanner::UpdateBanner(workspace::PharmacyWorkspace &workspace,
                           workspace::UpdateController &controller, QString downloadPage,
                           QWidget *parent)
    : QFrame(parent), m_workspace(workspace), m_controller(controller),
      m_downloadPage(std::move(downloadPage))
{
    setObjectName(u"updateBanner"_s);
    setProperty("banner", u"primary"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_text = ui::makeLabel({}, {}, this);
    m_text->setObjectName(u"updateText"_s);
    m_text->setWordWrap(true);
    m_text->setStyleSheet(u"font-weight: 600;"_s);
    row->addWidget(m_text, 1);
    m_later = ui::makeButton(u"لاحقاً"_s, u"text"_s, u"updateLater"_s, this);
    m_browser = ui::makeButton(u"تنزيل من المتصفح"_s, u"outlined"_s, u"updateBrowser"_s, this);
    m_install = ui::makeButton(u"تحديث وإعادة التشغيل الآن"_s, u"filled"_s, u"updateInstall"_s, this);
    row->addWidget(m_later);
    row->addWidget(m_browser);
    row->addWidget(m_install);
    column->addLayout(row);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"updateProgress"_s);
    m_progress->setAccessibleName(u"تقدم تنزيل التحديث"_s);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(6);
    column->addWidget(m_progress);
    m_error = ui::makeLabel({}, u"error"_s, this);
    m_error->setObjectName(u"updateError"_s);
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    connect(m_later, &QPushButton::clicked, this, [this] { m_controller.dismissUpdate(); });
    connect(m_install, &QPushButton::clicked, this, [this] { m_controller.installAvailableUpdate(); });
    connect(m_browser, &QPushButton::clicked, this, [this] {
        const auto &offer = m_workspace.update().availableUpdate;
        const QString address = browserAddress(offer.value_or(QJsonObject()), m_downloadPage);
        if (!address.isEmpty())
            ui::openExternalLink(address);
    });
    connect(&m_workspace, &workspace::PharmacyWorkspace::updateChanged, this, &UpdateBanner::sync);
    sync();
}

QString UpdateBanner::browserAddress(const QJsonObject &offer, const QString &downloadPage)
{
    QString address = stringOf(offer, u"downloadUrl"_s).trimmed();
    if (address.isEmpty())
        address = stringOf(offer, u"webUrl"_s).trimmed();
    if (address.isEmpty())
        address = downloadPage.trimmed();
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty() ? address : QString();
}

QString UpdateBanner::text() const
{
    return m_text->text();
}

void UpdateBanner::sync()
{
    const workspace::UpdateState &state = m_workspace.update();
    const bool shown = state.availableUpdate.has_value() && !state.updateDismissed;
    setVisible(shown);
    if (parentWidget())
        parentWidget()->setVisible(shown);
    if (!shown)
        return;
    const QJsonObject &offer = *state.availableUpdate;
    const QString version = textOf(offer, u"version"_s);
    const bool installing = state.installingUpdate;
    if (installing) {
        const int percent = int(std::lround(state.updateProgress * 100.0));
        m_text->setText(u"جارٍ تنزيل والتحقق من التحديث ("_s + version + u")… "_s
                        + QString::number(percent) + u"%"_s);
    } else {
        QString notes = textOf(offer, u"notes"_s).trimmed();
        if (notes.isEmpty())
            notes = u"تحسينات وميزات جديدة."_s;
        m_text->setText(u"يتوفر تحديث سحابي جديد لبرنامج سلفارو للصيدليات ("_s + version + u"): "_s
                        + notes);
    }
    m_progress->setVisible(installing);
    m_progress->setValue(int(std::lround(std::clamp(state.updateProgress, 0.0, 1.0) * 1000.0)));
    m_error->setText(state.updateError);
    m_error->setVisible(!state.updateError.isEmpty());
    m_later->setEnabled(!installing);
    m_browser->setVisible(!state.updateError.isEmpty());
    m_install->setText(installing ? u"جارٍ التحديث…"_s : u"تحديث وإعادة التشغيل الآن"_s);
    m_install->setEnabled(!installing);
}

} // namespace selvaro::shell
