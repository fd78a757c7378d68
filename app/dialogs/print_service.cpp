#include "dialogs/print_service.h"

#include "dialogs/document_layout.h"
#include "dialogs/print_preview_dialog.h"
#include "dialogs/print_queue.h"
#include "ui/builders.h"
#include "ui/business_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtDebug>

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;

namespace {

QString chooseSavePath(QWidget *parent, const QString &suggestedName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileDialog::getSaveFileName(parent, u"حفظ PDF"_s, folder + u'/' + suggestedName,
                                        u"PDF (*.pdf)"_s);
}

const QString kPrintButtonText = u"طباعة…"_s;

bool choosePrinter(QWidget *parent, QPrinter &printer)
{
    QPrintDialog choose(&printer, parent);
    choose.setWindowTitle(printer.docName());
    return choose.exec() == QDialog::Accepted;
}

QString pdfFileName(const QString &jobName)
{
    QString name = jobName;
    // Only the job's own words go into the suggested name; the pharmacist can change it.
    name.replace(u'/', u'-');
    return name + u".pdf"_s;
}

} // namespace

QString queueRefusedMessage(const QString &queue, const QString &detail)
{
    if (!detail.isEmpty())
        qWarning().noquote() << "print queue" << queue << "refused the job:" << detail;
    return u"تعذرت الطباعة على الطابعة «"_s + queue +
           u"»، ولم يُطبع شيء. تحقق من الطابعة أو اختر غيرها ثم أعد المحاولة."_s;
}

PrintPreviewDialog::PrintPreviewDialog(QString jobName, PrintedDocument document,
                                       PrintService::Content content,
                                       PreviewPrintService::SavePathChooser chooser,
                                       PreviewPrintService::PrinterChooser printerChooser,
                                       QWidget *parent)
    : ui::BusinessDialog(parent)
    , m_jobName(std::move(jobName))
    , m_document(std::move(document))
    , m_content(std::move(content))
    , m_chooser(chooser ? std::move(chooser)
                        : PreviewPrintService::SavePathChooser(&chooseSavePath))
    , m_printerChooser(printerChooser ? std::move(printerChooser)
                                      : PreviewPrintService::PrinterChooser(&choosePrinter))
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(u"printPreviewDialog"_s);
    setWindowTitle(m_jobName);
    m_printer->setDocName(m_jobName);
    m_printer->setPageLayout(documentPageLayout(m_document));
    resize(760, 860);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(10);
    auto *title = ui::makeLabel(m_jobName, u"title"_s, this);
    title->setObjectName(u"printPreviewTitle"_s);
    column->addWidget(title);
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    m_preview->setObjectName(u"printPreview"_s);
    m_preview->setAccessibleName(u"معاينة الطباعة"_s);
    m_preview->setZoomMode(QPrintPreviewWidget::FitToWidth);
    // The pages are drawn left to right on the sheet whatever the desk's direction is.
    m_preview->setLayoutDirection(Qt::LeftToRight);
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        if (m_pages.isEmpty())
            m_pages = renderPages(m_document, 150);
        printer->setPageLayout(documentPageLayout(m_document));
        QPainter painter(printer);
        const QRectF body(QPointF(0, 0),
                          printer->pageLayout().paintRectPixels(printer->resolution()).size());
        for (int i = 0; i < m_pages.size(); ++i) {
            if (i > 0)
                printer->newPage();
            painter.drawImage(body, m_pages.at(i));
        }
    });
    column->addWidget(m_preview, 1);
    m_error = ui::makeLabel({}, u"fieldError"_s, this);
    m_error->setObjectName(u"printPreviewError"_s);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_back = ui::makeButton(u"رجوع"_s, u"text"_s, u"printPreviewBack"_s, this);
    m_save = ui::makeButton(u"حفظ PDF…"_s, u"outlined"_s, u"printPreviewSave"_s, this);
    m_print = ui::makeButton(kPrintButtonText, u"filled"_s, u"printPreviewPrint"_s, this);
    for (QPushButton *b : {m_back, m_save, m_print}) {
        b->setAutoDefault(false);
        actions->addWidget(b);
    }
    column->addLayout(actions);
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            dismiss();
    });
    connect(m_save, &QPushButton::clicked, this, [this] { saveAsPdf(); });
    connect(m_print, &QPushButton::clicked, this, [this] { printToPrinter(); });
}

PrintPreviewDialog::~PrintPreviewDialog() = default;

void PrintPreviewDialog::_setBusy(bool busy)
{
    m_busy = busy;
    for (QPushButton *b : {m_back, m_save, m_print})
        b->setEnabled(!busy);
}

void PrintPreviewDialog::_showError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

QCoro::Task<> PrintPreviewDialog::printToPrinter()
{
    if (m_busy || closing())
        co_return;
    QPointer<PrintPreviewDialog> self(this);
    // The system's dialog chooses the queue (or a PDF file where there is none).
    if (!m_printerChooser(this, *m_printer) || !self || self->closing())
        co_return;
    const bool ready = co_await _refresh();
    if (!self || !ready)
        co_return;
    PrintedDocument document = m_document;
    // A receipt follows the paper chosen in the print dialog: a roll's width or a sheet.
    if (document.fitsRoll)
        document.paper = isRollPageSize(m_printer->pageLayout().pageSize()) ? Paper::roll80
                                                                            : Paper::a4;
    _showError({});
    // The queue may take a moment to answer; the button says what the dialog waits for.
    m_print->setText(u"جارٍ الإرسال إلى الطابعة…"_s);
    _setBusy(true);
    const QString failure = co_await printOnQueue(std::move(document), *m_printer, m_jobName);
    if (!self)
        co_return;
    m_print->setText(kPrintButtonText);
    _setBusy(false);
    _showError(failure);
    if (!failure.isEmpty())
        co_return;
    m_printed = true;
    finish(true);
}

QCoro::Task<bool> PrintPreviewDialog::_refresh()
{
    QPointer<PrintPreviewDialog> self(this);
    _setBusy(true);
    std::exception_ptr failure;
    try {
        PrintedDocument document = co_await m_content();
        if (!self || self->closing())
            co_return false;
        m_document = std::move(document);
        m_pages.clear();
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && !self->closing()) {
        // The job cannot go on: the dialog closes and the caller gets the failure.
        m_failure = failure;
        _setBusy(false);
        finish(false);
    }
    co_return false;
}

QCoro::Task<> PrintPreviewDialog::saveAsPdf()
{
    if (m_busy || closing())
        co_return;
    const QString path = m_chooser(this, pdfFileName(m_jobName));
    if (path.isEmpty())
        co_return;
    QPointer<PrintPreviewDialog> self(this);
    const bool ready = co_await _refresh();
    if (!self || !ready)
        co_return;
    QFile file(path);
    const QByteArray bytes = renderPdf(m_document, m_jobName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        _setBusy(false);
        _showError(u"تعذر حفظ الملف: "_s + file.errorString());
        co_return;
    }
    file.close();
    m_savedPath = path;
    _setBusy(false);
    finish(true);
}

PreviewPrintService::PreviewPrintService(QWidget *context, SavePathChooser chooser,
                                         PrinterChooser printerChooser)
    : m_context(context), m_chooser(std::move(chooser)), m_printerChooser(std::move(printerChooser))
{}

QCoro::Task<void> PreviewPrintService::layoutPdf(QString jobName, Content content)
{
    // The first call draws the preview; printing and saving ask again.
    PrintedDocument document = co_await content();
    if (!m_context)
        co_return;
    QWidget *parent = m_context->window();
    auto *dialog = new PrintPreviewDialog(jobName, std::move(document), content, m_chooser,
                                          m_printerChooser, parent);
    QPointer<PrintPreviewDialog> watch(dialog);
    std::exception_ptr failure;
    // The failure is read while the dialog still exists: it is gone once the call returns.
    QObject::connect(dialog, &ui::BusinessDialog::closed, dialog, [&failure, watch] {
        if (watch)
            failure = watch->failure();
    });
    co_await ui::businessDialog(m_context, dialog);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace selvaro::commerce
