#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

class QFrame;
class QGridLayout;
class QLabel;

namespace selvaro::commerce {

// The seven key figures of a sales report as cards (salesSummaryValues), in 3 columns from
// 1000 pixels of width, 2 from 600, else 1, and the note below them. A view without state:
// make a new one for a new report.
class SalesSummary final : public QWidget
{
    Q_OBJECT
public:
    explicit SalesSummary(const QJsonObject &report, QWidget *parent = nullptr);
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

} // namespace selvaro::commerce
