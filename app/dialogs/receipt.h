#pragma once

#include "dialogs/print_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>

class QWidget;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

// The printed pickup receipt and the A4 pharmacy reports. Each job is built from data read
// fresh from the server and goes on only while the desk is online with the same pharmacy.
namespace selvaro::commerce {

// The receipt's PDF bytes.
QByteArray buildReceipt(const QJsonObject &order, const ReceiptPharmacy &pharmacy,
                        Paper paper = Paper::a4);

// The paper receipts are printed on unless the print dialog says otherwise; the pharmacist's
// choice lasts while the program runs.
Paper receiptPaper();
void setReceiptPaper(Paper paper);

// The selected pharmacy as its receipts name it: `name`, with the address and phone of its
// profile.
ReceiptPharmacy receiptPharmacy(const workspace::PharmacyWorkspace &workspace, QString name);

// Prints the pickup receipt of a completed order on `paper`. Read failures of the back end
// and a job refused when the print service asks for it come back as ApiFailure; going
// offline on the way ends the job quietly.
QCoro::Task<void> printReceipt(workspace::PharmacyWorkspace &workspace, QJsonObject order,
                               QString pharmacyName, Paper paper, PrintService &service);
// The same through Qt's print preview over `context`, on the paper of receiptPaper().
QCoro::Task<void> printReceipt(QWidget *context, workspace::PharmacyWorkspace &workspace,
                               QJsonObject order, QString pharmacyName);

// The stock report (inventory set) or the pickups-and-returns report of the last `days`.
QCoro::Task<void> printPharmacyReport(workspace::PharmacyWorkspace &workspace, int days,
                                      bool inventory, PrintService &service);
QCoro::Task<void> printPharmacyReport(QWidget *context, workspace::PharmacyWorkspace &workspace,
                                      int days, bool inventory);

// The name of the selected pharmacy in the workspace's list, empty when it is not there.
QString currentPharmacyName(const workspace::PharmacyWorkspace &workspace);
// The name reports are headed with: the list's, else the profile's, else the pharmacy's id.
QString reportPharmacyName(const workspace::PharmacyWorkspace &workspace);

} // namespace selvaro::commerce
