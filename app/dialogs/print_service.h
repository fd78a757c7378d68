#pragma once

#include "dialogs/save_path_chooser.h"
#include "rules/printed_documents.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPrinter;

#include <functional>

// The system's print service as the receipt and reports use it: a job name and a content
// callback that answers the document (or throws ApiFailure when printing must not go on).
namespace selvaro::commerce {

class PrintService
{
public:
    // May be called more than once while the service's dialog is open.
    using Content = std::function<QCoro::Task<PrintedDocument>()>;
    virtual ~PrintService() = default;
    // Returns once the job is printed, saved or given up; throws what the callback threw.
    virtual QCoro::Task<void> layoutPdf(QString jobName, Content content) = 0;
};

// Qt's print preview over the desk: the pages as they will print, the print queues of the
// system's print dialog (a receipt goes on the 80 mm roll when a roll's page size is chosen
// there), and "save as PDF" to a file the pharmacist picks. Needs no printer.
class PreviewPrintService final : public PrintService
{
public:
    // The file to save to; by default the system's save dialog.
    using SavePathChooser = dialogs::SavePathChooser;
    // Sets the printer up (queue, page size, copies); false to give up. By default the
    // system's print dialog.
    using PrinterChooser = std::function<bool(QWidget *parent, QPrinter &printer)>;

    explicit PreviewPrintService(QWidget *context, SavePathChooser chooser = {},
                                 PrinterChooser printerChooser = {});
    QCoro::Task<void> layoutPdf(QString jobName, Content content) override;

private:
    QPointer<QWidget> m_context;
    SavePathChooser m_chooser;
    PrinterChooser m_printerChooser;
};

} // namespace selvaro::commerce
