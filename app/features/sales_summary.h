#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <utility>

class QFrame;
class QGridLayout;
class QLabel;

namespace selvaro::features {

// Figures as cards (a label above each value), in 3 columns from 1000 pixels of width, 2 from
// 600, else 1, and an optional note below them. A view without state: make a new one for new
// figures. Its objects are named after `name`: name + "Card" + index, name + "Value", name +
// "Note".
class FigureCards : public QWidget
{
    Q_OBJECT
public:
    FigureCards(const QList<std::pair<QString, QString>> &figures, const QString &note,
                const QString &name, QWidget *parent = nullptr);
    int columns() const { return m_columns; }
    // The value texts of the cards, in order.
    QStringList values() const;

public Q_SLOTS:
    void restyle();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _arrange(int columns);

    QGridLayout *m_grid;
    QList<QFrame *> m_cards;
    QList<QLabel *> m_values;
    int m_columns = 0;
};

// The seven key figures of a sales report (salesSummaryValues) and the note below them.
class SalesSummary final : public FigureCards
{
    Q_OBJECT
public:
    explicit SalesSummary(const QJsonObject &report, QWidget *parent = nullptr);
};

} // namespace selvaro::features
