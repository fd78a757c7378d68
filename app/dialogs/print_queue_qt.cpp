// The print queues of systems without CUPS: the pages are painted on Qt's printer, which
// hands them to the system's spooler.
#include "dialogs/print_queue.h"

#include "dialogs/document_layout.h"

#include <QPrinter>

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

QCoro::Task<QString> printOnQueue(PrintedDocument document, QPrinter &printer, QString jobName)
{
    printer.setDocName(jobName);
    if (paintDocument(document, printer) == 0 || printer.printerState() == QPrinter::Error)
        co_return queueRefusedMessage(printer.printerName(), {});
    co_return QString();
}

} // namespace selvaro::commerce
