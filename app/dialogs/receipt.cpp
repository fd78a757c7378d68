#include "dialogs/receipt.h"

#include "common/api_failure.h"
#include "api/request_paths.h"
#include "common/json_fields.h"
#include "dialogs/document_layout.h"
#include "rules/order_action_rules.h"
#include "workspace/pharmacy_workspace.h"

#include <QJsonArray>

namespace selvaro::commerce {

using namespace Qt::Literals::StringLiterals;
using workspace::ConnectionPhase;
using workspace::PharmacyWorkspace;

QByteArray buildReceipt(const QJsonObject &order, const ReceiptPharmacy &pharmacy, Paper paper)
{
    return renderPdf(receiptDocument(order, pharmacy, paper), kReceiptJobName);
}

namespace {

Paper &chosenPaper()
{
    static Paper paper = Paper::a4;
    return paper;
}

} // namespace

Paper receiptPaper()
{
    return chosenPaper();
}

void setReceiptPaper(Paper paper)
{
    chosenPaper() = paper;
}

ReceiptPharmacy receiptPharmacy(const PharmacyWorkspace &workspace, QString name)
{
    const QJsonObject &profile = workspace.profile();
    return {std::move(name), textOf(profile, u"address"_s), textOf(profile, u"phone"_s)};
}

QString currentPharmacyName(const PharmacyWorkspace &workspace)
{
    for (const QJsonObject &pharmacy : workspace.pharmacies()) {
        if (textOf(pharmacy, u"id"_s) == workspace.pharmacyId())
            return textOf(pharmacy, u"name"_s);
    }
    return {};
}

QString reportPharmacyName(const PharmacyWorkspace &workspace)
{
    QString name = currentPharmacyName(workspace).trimmed();
    if (name.isEmpty())
        name = textOf(workspace.profile(), u"name"_s).trimmed();
    return name.isEmpty() ? workspace.pharmacyId() : name;
}

namespace {

// Asked by the print service each time it wants the pages.
QCoro::Task<PrintedDocument> receiptContent(PharmacyWorkspace &workspace, PrintedDocument document)
{
    const bool online = co_await workspace.verifyOnline();
    if (!online)
        throw api::ApiFailure(u"connection"_s, kPrintNeedsServer);
    co_return document;
}

QCoro::Task<PrintedDocument> reportContent(PharmacyWorkspace &workspace, PrintedDocument document,
                                           QString pharmacyId)
{
    const bool online = co_await workspace.verifyOnline();
    if (!online || workspace.pharmacyId() != pharmacyId)
        throw api::ApiFailure(u"connection"_s, kPrintNeedsSamePharmacy);
    co_return document;
}

bool stillOn(const PharmacyWorkspace &workspace, const QString &pharmacyId)
{
    return workspace.phase() == ConnectionPhase::online && workspace.pharmacyId() == pharmacyId;
}

} // namespace

QCoro::Task<void> printReceipt(PharmacyWorkspace &workspace, QJsonObject order,
                               QString pharmacyName, Paper paper, PrintService &service)
{
    if (stringOf(order, u"status"_s) != u"completed")
        co_return;
    const bool online = co_await workspace.verifyOnline();
    if (!online)
        co_return;
    const QJsonObject fresh = co_await workspace.gateway().get(
        api::orderPath(textOf(order, u"id"_s)), workspace.pharmacyId());
    if (stringOf(fresh, u"status"_s) != u"completed" ||
        workspace.phase() != ConnectionPhase::online)
        co_return;
    loadDocumentFonts();
    PrintedDocument document =
        receiptDocument(fresh, receiptPharmacy(workspace, std::move(pharmacyName)), paper);
    const bool stillOnline = co_await workspace.verifyOnline();
    if (!stillOnline)
        co_return;
    PrintService::Content content = [&workspace, document] {
        return receiptContent(workspace, document);
    };
    co_await service.layoutPdf(kReceiptJobName, std::move(content));
}

QCoro::Task<void> printReceipt(QWidget *context, PharmacyWorkspace &workspace, QJsonObject order,
                               QString pharmacyName)
{
    PreviewPrintService service(context);
    co_await printReceipt(workspace, std::move(order), std::move(pharmacyName), receiptPaper(),
                          service);
}

QCoro::Task<void> printPharmacyReport(PharmacyWorkspace &workspace, int days, bool inventory,
                                      PrintService &service)
{
    const bool online = co_await workspace.verifyOnline();
    if (!online)
        co_return;
    const QString pharmacyId = workspace.pharmacyId();
    loadDocumentFonts();
    PrintedDocument document;
    if (inventory) {
        QList<QJsonObject> rows;
        QString cursor;
        bool partial = false;
        for (;;) {
            api::Query query;
            if (!cursor.isEmpty())
                query.append({u"cursor"_s, cursor});
            const QJsonObject page =
                co_await workspace.gateway().get(u"inventory-report"_s, pharmacyId, query);
            if (!stillOn(workspace, pharmacyId))
                co_return;
            for (const QJsonValue &row : page.value(u"rows"_s).toArray()) {
                if (row.isObject())
                    rows.append(row.toObject());
            }
            cursor = stringOf(page, u"nextCursor"_s);
            if (cursor.isEmpty())
                break;
            if (rows.size() >= kReportRowLimit) {
                partial = true;
                break;
            }
        }
        if (!stillOn(workspace, pharmacyId))
            co_return;
        document = inventoryReportDocument(rows, reportPharmacyName(workspace),
                                           workspace.clock().now(), partial);
    } else {
        api::Query query;
        query.append({u"days"_s, QString::number(days)});
        const QJsonObject report =
            co_await workspace.gateway().get(u"sales-report"_s, pharmacyId, query);
        if (!stillOn(workspace, pharmacyId))
            co_return;
        document = salesReportDocument(report, days, reportPharmacyName(workspace),
                                       workspace.clock().now());
    }
    const bool stillOnline = co_await workspace.verifyOnline();
    if (!stillOnline || workspace.pharmacyId() != pharmacyId)
        co_return;
    PrintService::Content content = [&workspace, document, pharmacyId] {
        return reportContent(workspace, document, pharmacyId);
    };
    co_await service.layoutPdf(kReportJobName, std::move(content));
}

QCoro::Task<void> printPharmacyReport(QWidget *context, PharmacyWorkspace &workspace, int days,
                                      bool inventory)
{
    PreviewPrintService service(context);
    co_await printPharmacyReport(workspace, days, inventory, service);
}

} // namespace selvaro::commerce
