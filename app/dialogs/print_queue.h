#pragma once

#include "rules/printed_documents.h"

#include <QCoroTask>
#include <QString>

class QPrinter;

// Hands a finished document to the print queue the system's print dialog chose (or to the
// PDF file it chose), laid out on the paper the document asks for.
namespace selvaro::commerce {

// Empty when the queue took the job; else why not, as an Arabic sentence for the pharmacist.
// The queue is spoken to off the UI thread.
QCoro::Task<QString> printOnQueue(PrintedDocument document, QPrinter &printer, QString jobName);

// The message of a queue that did not take the job; `detail`, the system's own words, goes to
// the program's log.
QString queueRefusedMessage(const QString &queue, const QString &detail);

} // namespace selvaro::commerce
