#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What the printed receipt and reports say, block by block, without any page or font: the
// commerce module lays these blocks out on A4 pages or on an 80 mm roll.
namespace selvaro::commerce {

// The paper a document is laid out for: A4 pages, or the continuous 80 mm roll of a receipt
// printer (72 mm printed, as long as the content).
enum class Paper { a4, roll80 };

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
    Paper paper = Paper::a4;
    // Whether the same content may go on a roll instead (receipts; reports are A4 only).
    bool fitsRoll = false;
};

// The pharmacy as its receipts name it, from its profile.
struct ReceiptPharmacy {
    QString name;
    QString address;
    QString phone;
};

inline constexpr int kReportRowLimit = 500;

extern const QString kReceiptJobName;         // "سلفارو - إيصال استلام"
extern const QString kReportJobName;          // "سلفارو - تقرير الصيدلية"
extern const QString kPrintNeedsServer;       // receipt: printing needs the server
extern const QString kPrintNeedsSamePharmacy; // report: printing needs the same pharmacy

// "نقدًا", "بطاقة", "تحويل", "وسيلة أخرى"; any other value is empty.
QString paymentChannelLabel(const QString &channel);
// Thousandths of a dinar as dinars with three decimals (2500 → "2.500"; millis.h: missing or
// unreadable is 0).
QString millisAmount(const QJsonValue &value);

// The receipt's number: the back end's "receiptNumber" when it gives one, else the order's
// short code.
QString receiptNumber(const QJsonObject &order);

// The pickup receipt of a completed order: the pharmacy, the order, the receipt number, the
// hand-over time in Libya time, the payment channel, every line with its unit price and line
// total, the total and any documented returns, every amount with three decimals.
PrintedDocument receiptDocument(const QJsonObject &order, const ReceiptPharmacy &pharmacy,
                                Paper paper = Paper::a4);
// The stock report of the collected rows, headed by the pharmacy's name and the time of
// printing in Libya time.
PrintedDocument inventoryReportDocument(const QList<QJsonObject> &rows,
                                        const QString &pharmacyName, const QDateTime &printedAt,
                                        bool partial);
// The pickups-and-returns report of a "sales-report" answer.
PrintedDocument salesReportDocument(const QJsonObject &report, int days,
                                    const QString &pharmacyName, const QDateTime &printedAt);

} // namespace selvaro::commerce
