#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The catalogue record of the shared medicine library and the library's widget-free rules:
// reading entries with their fallbacks, the in-stock test against the loaded stock, the
// selection of up to 50 entries, and the batch import's entries and items.
namespace selvaro::inventory {

using Records = QList<QJsonObject>;

inline constexpr int kMaxBatch = 50;

// "name", else "medicineName", else "brandName", else "صنف".
QString catalogName(const QJsonObject &record);
// "id" as text, else the name.
QString catalogEntryId(const QJsonObject &record);
// The non-empty values of the generic and scientific names, strength, form, pack, maker and
// category joined by " • ".
QString catalogDetailLine(const QJsonObject &record);
// The record as shown: "imageUrl" replaced by the photo under review when there is one.
QJsonObject displayRecord(const QJsonObject &record, const QString &photoUnderReview);
// The stock editor's seed for "إضافة إلى مخزوني".
QJsonObject librarySeed(const QJsonObject &record, const QJsonObject &display);

// The name (lower-cased, trimmed) equals or contains the lower-cased, trimmed name (itemName) of
// a loaded stock record; an empty name is never in stock.
bool isInPharmacyStock(const QString &name, const Records &inventory);

// Insertion-ordered selection of at most kMaxBatch entries, keyed by entry id.
class CatalogSelection
{
public:
    // False (and nothing changes) when full; an entry already selected stays where it was.
    bool add(const QJsonObject &record);
    void remove(const QString &id);
    void clear();
    bool contains(const QString &id) const { return m_records.contains(id); }
    int size() const { return static_cast<int>(m_order.size()); }
    bool isEmpty() const { return m_order.isEmpty(); }
    Records records() const; // in selection order
    // Adds every row that is not in stock (or has no name), in order, while there is room.
    void addUnavailable(const Records &rows, const Records &inventory);

private:
    QStringList m_order;
    QMap<QString, QJsonObject> m_records;
};

// ---- the library's choices ----
struct Choice {
    QString value; // empty = none
    QString label;
};
const QList<Choice> &librarySources();
const QList<Choice> &libraryPacks();
const QList<Choice> &libraryDosageForms();
// "catalog" for the unified guide, "library" for the others.
QString libraryEndpoint(const QString &source);
// The count line under the filters; empty when there is none to show.
QString libraryCountLine(const QString &source, const QJsonObject &answer, int rows, bool loading);
QString selectionText(int count);
QString batchResultText(int added, int skipped);

// ---- batch import ----
struct BatchEntry {
    QJsonObject record;
    QString id;
    QString name;
    QString price;
    QString quantity;
    QString photo; // empty = none
};
BatchEntry makeBatchEntry(const QJsonObject &record,
                          const QMap<QString, QString> &photosUnderReview,
                          const QString &defaultPrice, const QString &defaultQuantity);
// Sets every entry's price (when the default reads as a number above 0) and quantity (when it
// reads as a whole number of 0 or more) to the trimmed default texts.
void applyDefaultsToAll(QList<BatchEntry> &entries, const QString &defaultPrice,
                        const QString &defaultQuantity);
// The items of the "inventory-batch" action, or the message naming the first bad line.
std::variant<QJsonArray, QString> batchItems(const QList<BatchEntry> &entries);
QString batchTitle(int count);
// Reads "added" and "skipped" from the action's reply; "added" defaults to handedOver.
std::pair<int, int> batchCounts(const std::optional<QJsonObject> &lastResult, int handedOver);

} // namespace selvaro::inventory
