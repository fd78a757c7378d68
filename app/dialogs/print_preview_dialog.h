#pragma once

#include "dialogs/print_service.h"
#include "ui/business_dialog.h"

#include <QImage>
#include <QPrinter>

#include <exception>
#include <memory>

class QLabel;
class QPrintPreviewWidget;
class QPushButton;

namespace selvaro::commerce {

// The preview of one print job with the printer, save and back buttons. Each print or save
// asks the job's content again, so the checks behind it run at that moment; when they fail
// the dialog closes with the failure kept for the caller.
class PrintPreviewDialog final : public ui::BusinessDialog
{
    Q_OBJECT
public:
    PrintPreviewDialog(QString jobName, PrintedDocument document, PrintService::Content content,
                       PreviewPrintService::SavePathChooser chooser,
                       PreviewPrintService::PrinterChooser printerChooser = {},
                       QWidget *parent = nullptr);
    ~PrintPreviewDialog() override;

    std::exception_ptr failure() const { return m_failure; }
    QPrintPreviewWidget *preview() const { return m_preview; }
    const PrintedDocument &document() const { return m_document; }
    // The file the job was saved to, empty when it was not saved.
    const QString &savedPath() const { return m_savedPath; }
    // Whether a print queue took the job.
    bool printed() const { return m_printed; }

    // Asks for the printer, then hands the job to its queue; a queue that refuses it leaves
    // its message in the dialog, which stays open.
    QCoro::Task<> printToPrinter();
    QCoro::Task<> saveAsPdf();

protected:
    bool closeAllowed() const override { return !m_busy; }

private:
    // Asks the job for its content again; false (and the dialog closing) when it failed.
    QCoro::Task<bool> _refresh();
    void _setBusy(bool busy);
    void _showError(const QString &text);

    QString m_jobName;
    PrintedDocument m_document;
    QList<QImage> m_pages; // the preview's pictures of m_document
    PrintService::Content m_content;
    PreviewPrintService::SavePathChooser m_chooser;
    PreviewPrintService::PrinterChooser m_printerChooser;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget *m_preview;
    QPushButton *m_print;
    QPushButton *m_save;
    QPushButton *m_back;
    QLabel *m_error;
    bool m_busy = false;
    bool m_printed = false;
    std::exception_ptr m_failure;
    QString m_savedPath;
};

} // namespace selvaro::commerce
