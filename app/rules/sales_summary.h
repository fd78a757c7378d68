#pragma once

#include "rules/millis.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

// The key figures of a sales report (the answer of "sales-report"), widget-free.
namespace selvaro::commerce {

// Label and value text of the seven figures, in their fixed order: orders in the period,
// completed, cancelled and unavailable, in progress, completion rate, average pickup value
// and net receipts after commissions and returns. Missing maps count as empty and missing
// numbers as 0; a rate or average without orders or pickups is "—".
QList<std::pair<QString, QString>> salesSummaryValues(const QJsonObject &report);

// Net receipts of the totals: gross − refunds − commission + reversed commission.
Millis netReceiptsMillis(const QJsonObject &totals);

// The note under the figures.
QString salesSummaryNote();

// Columns of the cards for an available width: 3 from 1000 pixels, 2 from 600, else 1.
int salesSummaryColumns(int width);

} // namespace selvaro::commerce
