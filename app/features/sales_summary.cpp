#include "features/sales_summary.h"

#include "rules/sales_summary.h"
#include "ui/builders.h"
#include "ui/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace selvaro::features {

using namespace Qt::Literals::StringLiterals;
using namespace selvaro::commerce;

namespace {
constexpr int kGap = 12;
}

SalesSummary::SalesSummary(const QJsonObject &report, QWidget *parent)
    : FigureCards(salesSummaryValues(report), salesSummaryNote(), u"salesSummary"_s, parent)
{}

FigureCards::FigureCards(const QList<std::pair<QString, QString>> &figures, const QString &note,
                         const QString &name, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGap);
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(kGap);
    m_grid->setVerticalSpacing(kGap);
    column->addLayout(m_grid);
    int index = 0;
    for (const auto &[label, value] : figures) {
        auto *card = new QFrame(this);
        card->setObjectName(name + u"Card"_s + QString::number(index++));
        auto *inside = new QVBoxLayout(card);
        inside->setContentsMargins(20, 20, 20, 20);
        inside->setSpacing(10);
        auto *caption = ui::makeLabel(label, {}, card);
        caption->setWordWrap(true);
        inside->addWidget(caption);
        auto *figure = ui::makeLabel(value, {}, card);
        figure->setObjectName(name + u"Value"_s);
        figure->setTextInteractionFlags(Qt::TextSelectableByMouse);
        figure->setAccessibleName(label + u": "_s + value);
        inside->addWidget(figure);
        inside->addStretch(1);
        m_cards.append(card);
        m_values.append(figure);
    }
    if (!note.isEmpty()) {
        auto *noteLabel = ui::makeLabel(note, u"muted"_s, this);
        noteLabel->setObjectName(name + u"Note"_s);
        noteLabel->setWordWrap(true);
        column->addWidget(noteLabel);
    }
    restyle();
    _arrange(1);
}

QStringList FigureCards::values() const
{
    QStringList out;
    for (const QLabel *value : m_values)
        out.append(value->text());
    return out;
}

void FigureCards::restyle()
{
    const auto &theme = ui::currentTheme();
    for (QFrame *card : std::as_const(m_cards))
        card->setStyleSheet(
            u"QFrame#%1 { background: %2; border: none; border-radius: 16px; }"_s.arg(
                card->objectName(), ui::cssColor(theme.surfaceContainer)));
    for (QLabel *value : std::as_const(m_values))
        value->setStyleSheet(
            u"color: %1; font-size: 24px; font-weight: 700;"_s.arg(ui::cssColor(theme.primary)));
}

void FigureCards::_arrange(int columns)
{
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (QFrame *card : std::as_const(m_cards))
        m_grid->removeWidget(card);
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    for (int i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i], i / columns, i % columns);
    // Equal columns: every card is (width − 12 × (columns − 1)) / columns wide.
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnMinimumWidth(c, 0);
}

void FigureCards::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _arrange(salesSummaryColumns(event->size().width()));
}

} // namespace selvaro::features
