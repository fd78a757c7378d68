#pragma once

#include "ui/icons.h"

#include <QWidget>

class QLabel;

namespace selvaro::ui {

// A centred, scrollable placeholder: the icon in a round badge and the message below it.
class EmptyPanel : public QWidget
{
    Q_OBJECT
public:
    EmptyPanel(const QString &message, ui::icons::Glyph glyph, QWidget *parent = nullptr);
    QString message() const;

public Q_SLOTS:
    void restyle();

private:
    ui::icons::Glyph m_glyph;
    QLabel *m_badge;
    QLabel *m_message;
};

} // namespace selvaro::ui
