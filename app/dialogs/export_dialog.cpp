#include "dialogs/export_dialog.h"

#include "common/arabic_count.h"
#include "ui/builders.h"
#include "ui/business_dialog.h"
#include "workspace/pharmacy_workspace.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace selvaro::dialogs {

using namespace Qt::Literals::StringLiterals;

QString chooseCsvPath(QWidget *parent, const QString &suggestedName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QString path =
        QFileDialog::getSaveFileName(parent, u"حفظ الجدول كملف CSV"_s,
                                     QDir(folder).filePath(suggestedName), u"ملفات CSV (*.csv)"_s);
    if (!path.isEmpty() && !path.endsWith(u".csv"_s, Qt::CaseInsensitive))
        path += u".csv"_s;
    return path;
}

ExportDialog::ExportDialog(api::PharmacyGateway &gateway, QString pharmacyId,
                           commerce::CsvTable table, QString fileName, QWidget *parent)
    : ui::BusinessDialog(parent)
{
    setObjectName(u"exportDialog"_s);
    setWindowTitle(u"تصدير إلى ملف CSV"_s);
    setMinimumWidth(380);
    m_job = std::make_unique<commerce::CsvExport>(gateway, std::move(pharmacyId), std::move(table),
                                                  std::move(fileName));
    m_export = m_job.get();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(ui::makeLabel(u"تصدير إلى ملف CSV"_s, u"title"_s, this));
    m_status = ui::makeLabel(u"جارٍ جلب الصفحات من الخادم…"_s, {}, this);
    m_status->setObjectName(u"exportStatus"_s);
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(u"exportProgress"_s);
    m_bar->setAccessibleName(u"تقدم التصدير"_s);
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    column->addWidget(m_bar);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_button = ui::makeButton(u"إلغاء"_s, u"text"_s, u"exportCancel"_s, this);
    row->addWidget(m_button);
    column->addLayout(row);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_running && m_export)
            m_export->cancel();
        else
            dismiss();
    });
    connect(m_job.get(), &commerce::CsvExport::progressed, this, [this](int rows, int pages) {
        m_status->setText(u"جُلب "_s + desk::counted(rows, desk::rowsNoun()) + u" من "_s +
                          desk::counted(pages, desk::pagesNoun()) + u'…');
    });
}

QString ExportDialog::statusText() const
{
    return m_status->text();
}

namespace {

QCoro::Task<void> runExport(std::unique_ptr<commerce::CsvExport> job, QPointer<ExportDialog> dialog)
{
    const commerce::CsvExportResult result = co_await job->run();
    if (dialog)
        dialog->showOutcome(result);
}

} // namespace

ExportDialog::~ExportDialog()
{
    if (m_export)
        m_export->cancel();
}

void ExportDialog::start()
{
    if (m_started || !m_job)
        return;
    m_started = true;
    m_running = true;
    runExport(std::move(m_job), QPointer<ExportDialog>(this));
}

void ExportDialog::reject()
{
    if (m_running) {
        if (m_export)
            m_export->cancel();
        return;
    }
    ui::BusinessDialog::reject();
}

void ExportDialog::showOutcome(const commerce::CsvExportResult &result)
{
    m_running = false;
    m_result = result;
    m_status->setText(result.message);
    m_status->setProperty("role", result.outcome == commerce::CsvExportResult::Outcome::failed
                                      ? u"error"_s
                                      : QString());
    ui::repolish(m_status);
    m_bar->setRange(0, 1);
    m_bar->setValue(1);
    m_bar->setVisible(result.outcome == commerce::CsvExportResult::Outcome::saved);
    m_button->setText(u"إغلاق"_s);
    m_button->setObjectName(u"exportClose"_s);
    Q_EMIT finished();
}

QString exportUnavailableText()
{
    return QStringLiteral("التصدير متاح أثناء الاتصال بالخادم");
}

QCoro::Task<std::optional<commerce::CsvExportResult>>
exportCsv(QWidget *context, api::PharmacyGateway &gateway, QString pharmacyId,
          commerce::CsvTable table, QString suggestedName, SavePathChooser chooser)
{
    QPointer<QWidget> guard(context);
    const QString path =
        chooser ? chooser(context, suggestedName) : chooseCsvPath(context, suggestedName);
    if (path.isEmpty() || !guard)
        co_return std::nullopt;
    auto *dialog =
        new ExportDialog(gateway, std::move(pharmacyId), std::move(table), path, context);
    QPointer<ExportDialog> watched(dialog);
    std::optional<commerce::CsvExportResult> outcome;
    QObject::connect(dialog, &ExportDialog::finished, dialog,
                     [&outcome, dialog] { outcome = dialog->result(); });
    dialog->start();
    co_await businessDialog(context, dialog);
    co_return outcome;
}

QCoro::Task<std::optional<commerce::CsvExportResult>>
exportWorkspaceCsv(QWidget *context, workspace::PharmacyWorkspace &workspace,
                   commerce::CsvTable table, QString kind, QDate today, SavePathChooser chooser)
{
    const QString name = QStringLiteral("selvaro-") + kind + QLatin1Char('-') +
                         today.toString(Qt::ISODate) + QStringLiteral(".csv");
    const std::optional<commerce::CsvExportResult> result =
        co_await exportCsv(context, workspace.gateway(), workspace.pharmacyId(), std::move(table),
                           name, std::move(chooser));
    if (result && result->locksWorkspace && workspace.phase() == workspace::ConnectionPhase::online)
        workspace.lock(result->message);
    co_return result;
}

} // namespace selvaro::dialogs
