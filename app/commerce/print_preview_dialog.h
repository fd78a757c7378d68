#pragma once

#include "commerce/print_service.h"
#include "ui/presentation.h"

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
                       PreviewPrintService::SavePathChooser chooser, QWidget *parent = nullptr);
    ~PrintPreviewDialog() override;

    std::exception_ptr failure() const { return m_failure; }
    QPrintPreviewWidget *preview() const { return m_preview; }
    // The file the job was saved to, empty when it was not saved.
    const QString &savedPath() const { return m_savedPath; }

    void printToPrinter();
    QCoro::Task<> saveAsPdf();

protected:
    bool closeAllowed() const override { return !m_busy; }

private:
    // Asks the job for its content again; false (and the dialog closing) when it failed.
    QCoro::Task<bool> _refresh();
    QCoro::Task<> _printChosen();
    void _setBusy(bool busy);

    QString m_jobName;
    PrintedDocument m_document;
    QList<QImage> m_pages; // the preview's pictures of m_document
    PrintService::Content m_content;
    PreviewPrintService::SavePathChooser m_chooser;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget *m_preview;
    QPushButton *m_print;
    QPushButton *m_save;
    QPushButton *m_back;
    QLabel *m_error;
    bool m_busy = false;
    std::exception_ptr m_failure;
    QString m_savedPath;
};

} // namespace selvaro::commerce
