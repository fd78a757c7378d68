#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What the printed receipt and reports say, block by block, without any page or font: the
// commerce module lays these blocks out on A4 pages.
namespace selvaro::commerce {

// One block of a printed page, in reading order.
struct DocumentBlock {
    enum class Kind { text, gap, table };
    Kind kind = Kind::text;
    QString text;                // text
    bool bold = false;           // text
    double pointSize = 12;       // text
    double gap = 0;              // gap: points of empty space
    QStringList headers;         // table: bold header row, repeated on every page
    QList<QStringList> rows;     // table
    bool wideFirstColumn = true; // table: the first column (a name) takes the room left

    static DocumentBlock line(QString text, bool bold = false, double pointSize = 12);
    static DocumentBlock space(double points);
    static DocumentBlock table(QStringList headers, QList<QStringList> rows);
};

struct PrintedDocument {
    QList<DocumentBlock> blocks;
};

inline constexpr int kReportRowLimit = 500;

extern const QString kReceiptJobName;         // "سلفارو - إيصال استلام"
extern const QString kReportJobName;          // "سلفارو - تقرير الصيدلية"
extern const QString kPrintNeedsServer;       // receipt: printing needs the server
extern const QString kPrintNeedsSamePharmacy; // report: printing needs the same pharmacy

// "نقدًا", "بطاقة", "تحويل", "وسيلة أخرى"; any other value is empty.
QString paymentChannelLabel(const QString &channel);
// Thousandths of a dinar as dinars with three decimals (2500 → "2.500"); missing is 0.
QString millisAmount(const QJsonValue &value);

// The pickup receipt of a completed order.
PrintedDocument receiptDocument(const QJsonObject &order, const QString &pharmacyName);
// The stock report of the collected rows.
PrintedDocument inventoryReportDocument(const QList<QJsonObject> &rows, const QString &pharmacyId,
                                        const QDateTime &printedAt, bool partial);
// The pickups-and-returns report of a "sales-report" answer.
PrintedDocument salesReportDocument(const QJsonObject &report, int days, const QString &pharmacyId,
                                    const QDateTime &printedAt);

} // namespace selvaro::commerce
