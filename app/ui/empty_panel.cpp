#include "ui/empty_panel.h"

#include "ui/builders.h"
#include "ui/theme.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace selvaro::ui {

using namespace Qt::Literals::StringLiterals;

EmptyPanel::EmptyPanel(const QString &message, ui::icons::Glyph glyph, QWidget *parent)
    : QWidget(parent), m_glyph(glyph)
{
    setObjectName(u"emptyPanel"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = makeScrollArea({}, this);
    outer->addWidget(scroll);

    // In the scroll area before it has children, so none of them is styled twice.
    auto *body = new QWidget;
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addStretch(1);

    m_badge = new QLabel(body);
    m_badge->setObjectName(u"emptyPanelIcon"_s);
    m_badge->setFixedSize(72, 72);
    column->addWidget(m_badge, 0, Qt::AlignHCenter);

    m_message = new QLabel(message, body);
    m_message->setObjectName(u"emptyPanelMessage"_s);
    m_message->setProperty("role", u"subtitle"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    column->addStretch(1);
    restyle();
}

void EmptyPanel::restyle()
{
    const auto &theme = ui::currentTheme();
    ui::icons::setGlyph(m_badge, m_glyph, 34, theme.primary);
    m_badge->setStyleSheet(m_badge->styleSheet() + u"background: %1; border-radius: 36px;"_s.arg(
                                                       ui::cssColor(theme.primaryContainer)));
}

QString EmptyPanel::message() const
{
    return m_message->text();
}

} // namespace selvaro::ui
