#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The widget-free rules of the order actions that need more than a yes or no: cancelling,
// reporting, the pickup against the patient's code and the return flow.
namespace selvaro::desk {

// A value sent to the back end and the label the pharmacist reads for it.
struct Choice {
    QString value;
    QString label;
};
// "cash", "card", "bank_transfer", "other": the pickup's payment and the refund's channel.
const QList<Choice> &paymentChannels();
// The report categories in menu order, "fraud" first.
const QList<Choice> &reportCategories();

// Exactly `length` ASCII digits once digits() has run; blanks and signs are refused.
std::optional<QString> codeOf(const QString &text, int length);
// A whole number from 0 up to `maximum`, after digits().
std::optional<qint64> returnQuantity(const QString &text, qint64 maximum);

inline constexpr int kCancelReasonMaxLength = 300;
inline constexpr int kReportDetailsMaxLength = 2000;
inline constexpr int kReturnReasonMaxLength = 500;
inline constexpr int kReceiptReferenceMaxLength = 100;

// Messages of the action dialogs' fields.
extern const QString kWriteReasonMessage;       // cancel: "اكتب السبب"
extern const QString kReportDetailsMessage;     // report: at least 10 characters
extern const QString kPickupCodeMessage;        // pickup: 4 digits
extern const QString kRemainingQuantityMessage; // return: "راجع الكمية المتبقية"
extern const QString kReturnReasonMessage;      // return: "أدخل سبب الاسترجاع"
extern const QString kRejectReasonMessage; // review: "أدخل سبب رفض الاسترجاع"
extern const QString kReferenceMessage;    // refund: "أدخل المرجع"
extern const QString kReturnCodeMessage;   // refund: 6 digits

bool cancelReasonValid(const QString &text);  // more than 2 characters once trimmed
bool reportDetailsValid(const QString &text); // at least 10 characters once trimmed
bool returnReasonValid(const QString &text);  // at least 2 characters once trimmed

// What the return dialog does with the fresh copy of an order.
enum class ReturnMode { create, review, refund, showOnly };
ReturnMode returnMode(const QJsonObject &freshOrder);

// One order line of the create form: its id as text, name and what can still be returned.
struct ReturnLine {
    QString lineId;
    QString name;
    qint64 remaining = 0;
};
// The order's lines with their remaining quantities (the line's quantity minus what
// settlement.returnedQuantities says was returned, never below 0). Entries that are not
// objects are skipped; a line without an id cannot be returned (remaining 0).
QList<ReturnLine> returnLines(const QJsonObject &freshOrder);

// The open request's items as sent back with the refund: each `lineId` and `quantity`.
QJsonArray requestedItems(const QJsonObject &request);

} // namespace selvaro::desk
