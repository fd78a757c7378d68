// The quote and order action dialogs over the desk, and the first page of a receipt and of
// each report as printed (rendered with poppler's pdftoppm).
#include "screen_tour.h"

#include "api/request_paths.h"
#include "common/json_fields.h"
#include "desk/order_action_dialogs.h"
#include "desk/quote_dialog.h"
#include "dialogs/document_layout.h"
#include "dialogs/print_preview_dialog.h"
#include "dialogs/receipt.h"
#include "dialogs/return_dialog.h"
#include "shell/workspace_screen.h"
#include "support/backend_process.h"
#include "support/event_loop.h"
#include "support/wine.h"
#include "workspace/pharmacy_workspace.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>

#include <cstdio>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace selvaro;
using namespace Qt::Literals::StringLiterals;
using std::chrono::milliseconds;

namespace {

template<typename Dialog> Dialog *openDialog()
{
    Dialog *found = nullptr;
    test::waitUntil(
        [&] {
            for (ui::BusinessDialog *d : ui::openBusinessDialogs()) {
                if (auto *typed = qobject_cast<Dialog *>(d); typed && !typed->closing())
                    found = typed;
            }
            return found != nullptr;
        },
        std::chrono::seconds(10));
    return found;
}

void closeAll()
{
    for (ui::BusinessDialog *d : ui::openBusinessDialogs())
        d->closeNow();
    test::spin(milliseconds(50));
}

QJsonObject firstOrder(test::ScreenTour &tour, const QString &status)
{
    for (const QJsonObject &o : tour.workspace().orders()) {
        if (stringOf(o, u"status"_s) == status && intOf(o, u"schemaVersion"_s) == 2)
            return o;
    }
    return {};
}

// Shows a dialog through the desk's own function, visits it and closes it again.
template<typename Dialog, typename Open>
void visitDialog(test::ScreenTour &tour, const QString &name, Open open)
{
    auto task = open();
    Dialog *dialog = openDialog<Dialog>();
    if (tour.require(dialog != nullptr, "a dialog of the order desk did not open")) {
        test::spin(milliseconds(200));
        tour.visit(dialog, name);
    }
    closeAll();
    QCoro::waitFor(std::move(task));
}

// The first page of a printed document as a picture in a window of its own.
void visitFirstPage(test::ScreenTour &tour, const QByteArray &pdf, const QString &title,
                    const QString &name)
{
    if (test::underWine()) {
        std::printf("tour: the printed page is not pictured under Wine: Wine cannot start a Linux "
                    "program (poppler's pdftoppm) from a Windows one\n");
        return;
    }
    QTemporaryDir folder;
    const QString file = folder.filePath(u"page.pdf"_s);
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(pdf);
    out.close();
    QProcess render;
    render.start(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, u"80"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s,
                                 u"-singlefile"_s, file, folder.filePath(u"page"_s)});
    const bool rendered = render.waitForFinished(30000) && render.exitCode() == 0;
    QPixmap page(folder.filePath(u"page.png"_s));
    if (!tour.require(rendered && !page.isNull(),
                      "pdftoppm did not render the first page (scripts/setup)"))
        return;
    QWidget window;
    window.setWindowTitle(title);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *picture = new QLabel(&window);
    picture->setObjectName(u"printedPage"_s);
    picture->setPixmap(page);
    column->addWidget(picture);
    window.show();
    test::spin(milliseconds(100));
    tour.visit(&window, name);
}

} // namespace

SELVARO_TOUR_STEP("30-order-dialogs")
{
    auto &ws = tour.workspace();
    QWidget *desk = tour.desk();
    // The return dialog opens only while the desk can act: the operation the frame's own
    // moments left unsettled is checked first.
    if (ws.pending())
        QCoro::waitFor(ws.checkPending());
    QCoro::waitFor(ws.refresh());
    const QJsonObject pending = firstOrder(tour, u"pending"_s);
    const QJsonObject ready = firstOrder(tour, u"ready"_s);
    const QJsonObject completed = firstOrder(tour, u"completed"_s);
    if (!tour.require(!pending.isEmpty() && !ready.isEmpty() && !completed.isEmpty(),
                      "the demo orders lack a pending, ready or completed order"))
        return;

    visitDialog<desk::QuoteDialog>(tour, u"30-quote-dialog"_s,
                                   [&] { return desk::quoteDialog(desk, ws, pending); });
    {
        auto task = desk::quoteDialog(desk, ws, pending);
        auto *quote = openDialog<desk::QuoteDialog>();
        if (tour.require(quote && quote->lineCount() > 0, "the quote dialog has no line to link")) {
            auto search = quote->chooseFromStock(0);
            if (auto *chooser = openDialog<desk::StockChooserDialog>()) {
                test::spin(milliseconds(200));
                tour.visit(chooser, u"31-stock-chooser"_s);
            }
            closeAll();
            QCoro::waitFor(std::move(search));
        }
        closeAll();
        QCoro::waitFor(std::move(task));
    }
    visitDialog<desk::CancelDialog>(tour, u"32-cancel-dialog"_s,
                                    [&] { return desk::cancelDialog(desk, ws, pending); });
    visitDialog<desk::ReportDialog>(tour, u"33-report-dialog"_s, [&] {
        return desk::reportDialog(desk, ws, stringOf(pending, u"id"_s));
    });
    visitDialog<desk::PickupDialog>(tour, u"34-pickup-dialog"_s,
                                    [&] { return desk::pickupDialog(desk, ws, ready); });
    // The create form: a completed order without an open request.
    QJsonObject returnable = completed;
    for (const QJsonObject &o : ws.orders()) {
        if (stringOf(o, u"status"_s) != u"completed" || intOf(o, u"schemaVersion"_s) != 2)
            continue;
        const QJsonObject fresh = QCoro::waitFor(
            ws.gateway().get(api::orderPath(stringOf(o, u"id"_s)), ws.pharmacyId()));
        if (!fresh.value(u"activeReturnRequest"_s).isObject()) {
            returnable = o;
            break;
        }
    }
    visitDialog<desk::ReturnDialog>(tour, u"35-return-create"_s,
                                    [&] { return desk::returnDialog(desk, ws, returnable); });

    // The review and refund forms over a copy of that order carrying an open request.
    QJsonObject requested = QCoro::waitFor(
        ws.gateway().get(api::orderPath(stringOf(completed, u"id"_s)), ws.pharmacyId()));
    QJsonArray items;
    const QJsonArray lines = requested.value(u"items"_s).toArray();
    if (!lines.isEmpty())
        items.append(QJsonObject{{u"lineId"_s, lines.first()[u"lineId"_s]},
                                 {u"name"_s, lines.first()[u"name"_s]},
                                 {u"quantity"_s, 1}});
    for (const char *status : {"pending", "approved"}) {
        requested[u"activeReturnRequest"_s] =
            QJsonObject{{u"status"_s, QString::fromLatin1(status)},
                        {u"reason"_s, u"العبوة مفتوحة عند الاستلام"_s},
                        {u"items"_s, items},
                        {u"refundMillis"_s, 4500}};
        requested[u"activeReturnRequestId"_s] = u"rr-tour"_s;
        auto *dialog = new desk::ReturnDialog(requested, desk->window());
        auto task = ui::businessDialog(desk, dialog);
        test::spin(milliseconds(250));
        tour.visit(dialog, QString::fromLatin1(status) == u"pending" ? u"36-return-review"_s
                                                                     : u"37-return-refund"_s);
        closeAll();
        QCoro::waitFor(std::move(task));
    }

    // Printed documents: the preview over the desk, then each first page.
    const QString pharmacyName = commerce::currentPharmacyName(ws);
    commerce::PrintedDocument receipt = commerce::receiptDocument(requested, commerce::receiptPharmacy(ws, pharmacyName));
    {
        auto *preview = new commerce::PrintPreviewDialog(
            commerce::kReceiptJobName, receipt,
            [receipt]() -> QCoro::Task<commerce::PrintedDocument> { co_return receipt; }, {}, {},
            desk->window());
        auto task = ui::businessDialog(desk, preview);
        test::spin(milliseconds(400));
        tour.visit(preview, u"38-print-preview"_s);
        closeAll();
        QCoro::waitFor(std::move(task));
    }
    visitFirstPage(tour, commerce::renderPdf(receipt), commerce::kReceiptJobName,
                   u"39-receipt-page"_s);
    receipt.paper = commerce::Paper::roll80;
    visitFirstPage(tour, commerce::renderPdf(receipt), commerce::kReceiptJobName,
                   u"39-receipt-roll-page"_s);
    visitFirstPage(tour,
                   commerce::renderPdf(commerce::inventoryReportDocument(
                       ws.inventory(), commerce::reportPharmacyName(ws), ws.clock().now(), false)),
                   commerce::kReportJobName, u"40-inventory-report-page"_s);
    api::Query days;
    days.append({u"days"_s, u"30"_s});
    const QJsonObject sales =
        QCoro::waitFor(ws.gateway().get(u"sales-report"_s, ws.pharmacyId(), days));
    visitFirstPage(tour,
                   commerce::renderPdf(commerce::salesReportDocument(
                       sales, 30, commerce::reportPharmacyName(ws), ws.clock().now())),
                   commerce::kReportJobName, u"41-sales-report-page"_s);
}
