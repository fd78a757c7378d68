#pragma once

#include "rules/barcode_input.h"

#include <QObject>
#include <QPointer>

#include <chrono>

class QLineEdit;

namespace selvaro {
class Clock;
}

namespace selvaro::ui {

// Watches a search field for a USB barcode reader: the reader types the code and Enter within
// a few milliseconds, a person far slower (rules/barcode_input.h). At an Enter that ends such
// a run, barcodeRead() is emitted, before the field's own returnPressed(), so the screen can
// open the item the code names instead of searching. Typed input emits nothing and the field
// behaves as before.
class BarcodeWatcher final : public QObject
{
    Q_OBJECT
public:
    // maxKeyGap: Timings::barcodeKeyGap. The watcher belongs to the field.
    BarcodeWatcher(QLineEdit *field, const Clock &clock, std::chrono::milliseconds maxKeyGap);

Q_SIGNALS:
    void barcodeRead(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QLineEdit> m_field;
    const Clock &m_clock;
    inventory::BarcodeReaderInput m_input;
};

} // namespace selvaro::ui
