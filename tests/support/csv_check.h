#pragma once

#include "api/pharmacy_gateway.h"
#include "rules/csv_export.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Reading a whole table from the back end, and checking an exported CSV file by reading it
// back with Python's csv module.
namespace selvaro::test {

// Every page of a read, following "nextCursor"; the rows under rowsKey.
QList<QJsonObject> allPages(api::PharmacyGateway &gateway, const QString &pharmacyId,
                            const QString &path, api::Query query = {},
                            const QString &rowsKey = QStringLiteral("rows"));
// The cells of the rows as the table's columns write them.
QList<QStringList> cellsOf(const commerce::CsvTable &table, const QList<QJsonObject> &rows);
// Python's csv module reads the file back; its answer must equal the header of the table and
// the rows, with the amount columns plain decimals of three places (a gtest failure if not).
void expectCsv(const QString &file, const commerce::CsvTable &table, const QList<QStringList> &rows,
               const QList<int> &amountColumns);

} // namespace selvaro::test
