#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Telling a barcode reader from a person at the keyboard. A USB reader is a keyboard that
// types the whole code and Enter within a few milliseconds; a person leaves far longer gaps
// between keys. A search field feeds every key it receives here, with the monotonic time,
// and asks at Enter whether what it holds was read from a barcode. Widget-free, so the rule
// is tested as a table of key timings.
namespace selvaro::inventory {

// Codes longer than this, shorter than the minimum, or holding control characters or
// blanks are no barcode: they are searched as text.
inline constexpr int kMinBarcodeLength = 4;
inline constexpr int kMaxBarcodeLength = 64;
bool isBarcodeText(const QString &text);

class BarcodeReaderInput
{
public:
    explicit BarcodeReaderInput(qint64 maxKeyGapMs) : m_maxGapMs(maxKeyGapMs) {}

    // A key that typed text into the field, at atMs.
    void keyTyped(const QString &text, qint64 atMs);
    // The field changed in another way (a deletion, a paste, set by the program).
    void interrupted();
    // Enter at atMs with the field's text: the barcode when the whole text came in one fast
    // run of keys ending in this Enter; none for typed input. Starts a new run either way.
    std::optional<QString> enter(const QString &fieldText, qint64 atMs);

private:
    qint64 m_maxGapMs;
    QString m_run;
    std::optional<qint64> m_lastKeyMs;
};

// What a code read from a barcode names among the rows a stock search found: the one row whose
// "barcode" equals the code exactly (none when no row or several rows have it), and whether no
// row has it at all (an unknown code, offered as a new item).
struct BarcodeChoice {
    std::optional<QJsonObject> item;
    bool unknown = false;
};
BarcodeChoice chooseByBarcode(const QList<QJsonObject> &rows, const QString &code);

} // namespace selvaro::inventory
