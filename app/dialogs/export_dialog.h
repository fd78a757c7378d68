#pragma once

#include "dialogs/save_path_chooser.h"
#include "workspace/csv_file_export.h"
#include "ui/business_dialog.h"

#include <QCoroTask>
#include <QDate>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::dialogs {

// The tooltip of an export button while the desk is not online.
QString exportUnavailableText();

// The file dialog, offering CSV files and the suggested name in the documents folder.
QString chooseCsvPath(QWidget *parent, const QString &suggestedName);

// The progress of one CSV export: the rows read so far, a moving bar, "إلغاء" while the
// pages are read, and the outcome with "إغلاق" when it is over. Closing it while it reads
// cancels the export; nothing is saved then.
class ExportDialog final : public ui::BusinessDialog
{
    Q_OBJECT
public:
    ExportDialog(api::PharmacyGateway &gateway, QString pharmacyId, commerce::CsvTable table,
                 QString fileName, QWidget *parent = nullptr);

    // Starts reading (once); the dialog shows the outcome when it is done.
    void start();
    bool running() const { return m_running; }
    const std::optional<commerce::CsvExportResult> &result() const { return m_result; }
    QString statusText() const;

    ~ExportDialog() override;
    // Shows the outcome (called when the export is over).
    void showOutcome(const commerce::CsvExportResult &result);

Q_SIGNALS:
    void finished();

protected:
    bool closeAllowed() const override { return !m_running; }
    void reject() override;

private:
    // The export owns itself while it runs, so closing the dialog (a lock closes every
    // dialog at once) only cancels it.
    std::unique_ptr<commerce::CsvExport> m_job;
    QPointer<commerce::CsvExport> m_export;
    QLabel *m_status;
    QProgressBar *m_bar;
    QPushButton *m_button;
    bool m_running = false;
    bool m_started = false;
    std::optional<commerce::CsvExportResult> m_result;
};

// Asks for a path with the chooser (the file dialog when none is given), then exports the
// table of the pharmacy there in an ExportDialog. Answers the outcome; none when no path was
// chosen.
QCoro::Task<std::optional<commerce::CsvExportResult>>
exportCsv(QWidget *context, api::PharmacyGateway &gateway, QString pharmacyId,
          commerce::CsvTable table, QString suggestedName, SavePathChooser chooser = {});

// exportCsv of the workspace's pharmacy, with a file name of the kind and the Libya date
// ("selvaro-<kind>-2026-12-20.csv"). A read that fails as the desk's own reads lock it (no
// connection, a broken-down back end, a session that ended) locks the desk too.
QCoro::Task<std::optional<commerce::CsvExportResult>>
exportWorkspaceCsv(QWidget *context, workspace::PharmacyWorkspace &workspace,
                   commerce::CsvTable table, QString kind, QDate today,
                   SavePathChooser chooser = {});

} // namespace selvaro::dialogs
