// The print queues of CUPS: the document goes to the queue as the PDF the program writes, so
// the queue prints exactly what the preview showed and what "save as PDF" keeps, and the
// scheduler's answer tells whether the job was taken.
#include "dialogs/print_queue.h"

#include "dialogs/document_layout.h"

#include <QCoroFuture>
#include <QFile>
#include <QPrinter>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cups/cups.h>

#include <cmath>

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

namespace {

// The paper named the way CUPS reads it: a roll by its exact length, A4 by its name; any other
// sheet the dialog offered by its own key, with the A4 pages fitted to it (`fit`).
QByteArray mediaOf(const PrintedDocument &document, const QPrinter &printer, bool *fit)
{
    *fit = false;
    if (document.paper == Paper::roll80) {
        const QSizeF size = documentPageLayout(document).pageSize().size(QPageSize::Millimeter);
        return "Custom." + QByteArray::number(std::lround(size.width())) + 'x' +
               QByteArray::number(std::lround(size.height())) + "mm";
    }
    const QPageSize chosen = printer.pageLayout().pageSize();
    if (chosen.isValid() && chosen.id() != QPageSize::A4 && !chosen.key().isEmpty()) {
        *fit = true;
        return chosen.key().toUtf8();
    }
    return "A4";
}

struct Submission {
    int job = 0;
    QString error;
};

Submission submit(const QByteArray &queue, const QByteArray &file, const QByteArray &title,
                  const QByteArray &media, bool fit, int copies)
{
    cups_option_t *options = nullptr;
    int count = 0;
    count = cupsAddOption("media", media.constData(), count, &options);
    count = cupsAddOption("copies", QByteArray::number(std::max(1, copies)).constData(), count,
                          &options);
    // Pages laid out for the paper are printed as they are; on another sheet they are fitted.
    count = cupsAddOption("print-scaling", fit ? "fit" : "none", count, &options);
    Submission result;
    result.job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.constData(), file.constData(),
                                title.constData(), count, options);
    if (result.job == 0)
        result.error = QString::fromUtf8(cupsLastErrorString());
    cupsFreeOptions(count, options);
    return result;
}

} // namespace

QCoro::Task<QString> printOnQueue(PrintedDocument document, QPrinter &printer, QString jobName)
{
    const QByteArray pdf = renderPdf(document, jobName);
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        // The dialog's "print to file".
        QFile file(printer.outputFileName());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(pdf) != pdf.size())
            co_return u"تعذر حفظ الملف: "_s + file.errorString();
        co_return QString();
    }
    const QString queue = printer.printerName();
    if (queue.isEmpty())
        co_return u"لا توجد طابعة مختارة. اختر طابعة من نافذة الطباعة."_s;
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        co_return queueRefusedMessage(queue, file.errorString());
    bool fit = false;
    const QByteArray media = mediaOf(document, printer, &fit);
    const Submission sent =
        co_await QtConcurrent::run(submit, queue.toUtf8(), file.fileName().toLocal8Bit(),
                                   jobName.toUtf8(), media, fit, printer.copyCount());
    if (sent.job == 0)
        co_return queueRefusedMessage(queue, sent.error);
    co_return QString();
}

} // namespace selvaro::commerce
