#include "rules/barcode_input.h"

namespace selvaro::inventory {

bool isBarcodeText(const QString &text)
{
    if (text.size() < kMinBarcodeLength || text.size() > kMaxBarcodeLength)
        return false;
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format || !c.isPrint())
            return false;
    }
    return true;
}

void BarcodeReaderInput::keyTyped(const QString &text, qint64 atMs)
{
    if (text.isEmpty())
        return;
    // A pause longer than a reader's starts a new run: what came before was typed.
    if (!m_lastKeyMs || atMs - *m_lastKeyMs > m_maxGapMs)
        m_run.clear();
    m_run += text;
    m_lastKeyMs = atMs;
}

void BarcodeReaderInput::interrupted()
{
    m_run.clear();
    m_lastKeyMs.reset();
}

std::optional<QString> BarcodeReaderInput::enter(const QString &fieldText, qint64 atMs)
{
    const bool fast = m_lastKeyMs && atMs - *m_lastKeyMs <= m_maxGapMs;
    const QString run = m_run;
    interrupted();
    // The field must hold exactly the fast run: text typed before it makes it a search.
    if (!fast || run != fieldText || !isBarcodeText(run))
        return std::nullopt;
    return run;
}

BarcodeChoice chooseByBarcode(const QList<QJsonObject> &rows, const QString &code)
{
    BarcodeChoice choice;
    int matches = 0;
    for (const QJsonObject &row : rows) {
        if (!code.isEmpty() && row.value(u"barcode").toString() == code) {
            ++matches;
            choice.item = row;
        }
    }
    if (matches != 1)
        choice.item.reset();
    choice.unknown = matches == 0;
    return choice;
}

} // namespace selvaro::inventory
