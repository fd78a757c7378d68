#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The widget-free rules of the commerce sections: which loaded rows each mode and filter shows,
// the texts of demand and stock-insight rows, the decisions a row offers and their dialogs.
namespace selvaro::commerce {

using Records = QList<QJsonObject>;

struct Choice {
    QString value;
    QString label;
};

// The four commerce sections of the desk: the items on offer, the stock-clearance (DUVO)
// recommendations the pharmacist approves, the most requested medicines with today's shortage
// reports, and the cosmetics and mother-and-child products.
enum class CommerceSection { offers, clearance, demand, products };

QString resourceFor(CommerceSection section);              // "demand" or "stock-insights"
const QList<Choice> &filterChips(CommerceSection section); // empty for demand
bool rowShown(CommerceSection section, const QString &filter, const QJsonObject &row);
Records rowsShown(CommerceSection section, const QString &filter, const Records &rows);
QString noteLine(CommerceSection section, bool truncated);
const QList<int> &demandPeriods();
QString periodLabel(int days);

// ---- demand rows ----
// Shortage reports are matched without regard to letter case on either side.
bool isReportedUnavailable(const QJsonObject &row, const QStringList &unavailable);
QString demandTitle(int position, const QJsonObject &row);
QString demandLine(const QJsonObject &row, bool unavailable);
QString availabilityButtonText(bool unavailable);

// ---- stock-insight rows ----
QString insightTitle(const QJsonObject &row);
QString insightStockLine(const QJsonObject &row);
QString insightOfferLine(const QJsonObject &row); // empty without an offer
QString insightDuvoLine(const QJsonObject &row);
QString insightBundleLine(const QJsonObject &row);

struct DecisionButton {
    QString decision; // "remove-offer", "quarantine", "liquidation", "b2b"
    QString label;
};
// The decision buttons of a row after "تعديل الصنف والعرض", in order.
QList<DecisionButton> decisionButtons(CommerceSection section, const QJsonObject &row);
QString decisionTitle(const QString &decision);
QString decisionText(const QString &decision, const QJsonObject &row);
// The "inventory-decision" body (without its request id).
QJsonObject decisionBody(const QJsonObject &row, const QString &decision);

// The stock editor's seeds of the "add" buttons.
QJsonObject cosmeticsSeed();
QJsonObject motherBabySeed();
QJsonObject offerSeed();

} // namespace selvaro::commerce
