#include "ui/barcode_watcher.h"

#include "common/clock.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace selvaro::ui {

BarcodeWatcher::BarcodeWatcher(QLineEdit *field, const Clock &clock,
                               std::chrono::milliseconds maxKeyGap)
    : QObject(field), m_field(field), m_clock(clock), m_input(maxKeyGap.count())
{
    field->installEventFilter(this);
}

bool BarcodeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const qint64 now = m_clock.monotonicMs();
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const auto code = m_input.enter(m_field->text(), now))
            emit barcodeRead(*code);
        break;
    case Qt::Key_Shift:
        // Readers press Shift for capitals; it types nothing and breaks no run.
        break;
    default:
        if (key->text().isEmpty() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            m_input.interrupted(); // a deletion, a shortcut, a movement
            break;
        }
        // Typing over a selection (the search shortcut selects the whole text) starts afresh;
        // whatever else stays in the field makes the Enter a search.
        if (m_field->hasSelectedText())
            m_input.interrupted();
        m_input.keyTyped(key->text(), now);
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace selvaro::ui
