#pragma once

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The inventory record: one stock item, kept as the string-keyed JSON object the back end sent
// (keys this file does not name pass through untouched). Every screen that reads stock items
// (inventory list, stock editor, quote dialog, features, commerce) reads them through these
// functions, so the fallbacks are the same everywhere:
//   name        "medicineName", else "name"
//   price       rules/stock_pricing.h (the selling price and the offer in force)
//   sales rate  "dailySalesRate", else "salesRate"; null means never recorded
//   threshold   "lowStockAlert", 5 when absent
//   type        "productType", "medicine" when missing or unknown
// Also here: the stock editor's checks and payload, and the shared photo library's status texts,
// all widget-free so tests reach them without a display.
namespace selvaro::inventory {

// ---- product types ----
inline constexpr char16_t kMedicine[] = u"medicine";
inline constexpr char16_t kCosmetics[] = u"cosmetics";
inline constexpr char16_t kMotherBaby[] = u"mother_baby";

// "medicine", "cosmetics", "mother_baby" in the order they are offered.
const QStringList &productTypes();
// The fixed Arabic label of a type (also its default category); the medicine label for an
// unknown type.
QString productTypeLabel(const QString &type);
// The record's type, "medicine" when missing, not text or unknown.
QString productTypeOf(const QJsonObject &item);

// ---- readers ----
QString itemId(const QJsonObject &item);   // "id" as text, "" when absent
QString itemName(const QJsonObject &item); // "medicineName", else "name" (as text)
// The name for messages: itemName, else the given fallback ("هذا الصنف", "الصنف").
QString itemNameOr(const QJsonObject &item, const QString &fallback);
qint64 itemStock(const QJsonObject &item);     // 0 when absent or not a whole number
qint64 lowStockAlert(const QJsonObject &item); // 5 when absent or not a whole number
// "dosageForm", "strength", "barcode": the non-empty ones, and joined by " • ".
QStringList itemDetailParts(const QJsonObject &item);
QString itemDetails(const QJsonObject &item);
// The list draws the stock in the error colour at 5 or less (a fixed 5, not lowStockAlert).
inline constexpr qint64 kLowStockShown = 5;

// The storage path of approved shared catalogue photos, as it appears encoded in an address.
inline constexpr char16_t kLibraryPhotoPath[] = u"product_images_v2%2Fcatalog%2F";
// True when the address is one of the shared library's photos (not the pharmacy's upload).
bool isLibraryPhotoUrl(const QString &address);

// ---- stock editor checks (none = accepted) ----
// Every numeric check reads its text through desk::digits first.
std::optional<QString> nameError(const QString &text);
std::optional<QString> wholeQuantityError(const QString &text);  // "stock"
std::optional<QString> wholeThresholdError(const QString &text); // "lowStockAlert"
std::optional<QString> positivePriceError(const QString &text);  // "price"
std::optional<QString> offerPriceError(const QString &offer, const QString &price);
std::optional<QString> nonnegative(const QString &text);  // "costPrice", "dailySalesRate"
std::optional<QString> dateError(const QString &text);    // "expiryDate", "offerEndDate"
std::optional<QString> addressError(const QString &text); // "imageUrl"

// Whole number after digits() and trimming; none when unreadable.
std::optional<qint64> readWhole(const QString &text);
// Finite decimal after digits() and trimming; none when unreadable or empty.
std::optional<double> readDecimal(const QString &text);

// The editor's 19 text fields, in order.
const QStringList &editorKeys();
// Identity fields: a change of any of them starts the shared photo lookup again.
const QStringList &identityKeys();
// Length limits of the fields that have one (0: none).
int fieldLimit(const QString &key);

using EditorFields = QMap<QString, QString>;

// The fields' starting texts for a source record (row, else seed, else {}).
EditorFields editorInitialFields(const QJsonObject &source);
// The type the editor starts with; the offer switch starts on only for a literal true.
QString editorInitialType(const QJsonObject &source);

// Every check of the form: field key → message, for the fields that fail. The offer fields
// are checked only while the offer switch is on.
QMap<QString, QString> editorErrors(const EditorFields &fields, bool offer);

// The payload of the "inventory" action. `row` is the edited record, none when adding.
QJsonObject stockPayload(const EditorFields &fields, const QString &type, bool offer,
                         const std::optional<QJsonObject> &row);

// The shared photo lookup's query, and whether the product is identified well enough for it:
// a name of at least 2 characters and a barcode, or all four pack details.
QMap<QString, QString> sharedImageQuery(const EditorFields &fields, const QString &type);
bool isIdentified(const QMap<QString, QString> &query);

// ---- shared library outcomes ----
// The "status" of "share-product-image" as the stock editor words it.
QString editorShareStatusText(const QString &status);
// The "status" of "share-product-image" and "propose-library-image" as the photo actions word it.
QString photoProposalStatusText(const QString &status);

// ---- reads ----
// The rows of a reply, objects only (anything else in "rows" is skipped; none when absent).
QList<QJsonObject> replyRows(const QJsonObject &reply);

} // namespace selvaro::inventory
