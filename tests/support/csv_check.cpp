#include "support/csv_check.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace selvaro::test {

using namespace Qt::Literals::StringLiterals;

QList<QJsonObject> allPages(api::PharmacyGateway &gateway, const QString &pharmacyId,
                            const QString &path, api::Query query, const QString &rowsKey)
{
    QList<QJsonObject> rows;
    QString cursor;
    for (int pages = 0; pages < 1000; ++pages) {
        api::Query q = query;
        if (!cursor.isEmpty())
            q.append({u"cursor"_s, cursor});
        const QJsonObject page = QCoro::waitFor(gateway.get(path, pharmacyId, q));
        for (const QJsonValue &v : page.value(rowsKey).toArray())
            rows << v.toObject();
        cursor = page.value(u"nextCursor").toString();
        if (cursor.isEmpty())
            break;
    }
    return rows;
}

QList<QStringList> cellsOf(const commerce::CsvTable &table, const QList<QJsonObject> &rows)
{
    QList<QStringList> out;
    for (const QJsonObject &row : rows) {
        QStringList cells;
        for (const auto &c : table.columns)
            cells.append(c.cell(row));
        out.append(cells);
    }
    return out;
}

void expectCsv(const QString &file, const commerce::CsvTable &table, const QList<QStringList> &rows,
               const QList<int> &amountColumns)
{
    QJsonArray header;
    for (const auto &c : table.columns)
        header.append(c.header);
    QJsonArray body;
    for (const QStringList &row : rows)
        body.append(QJsonArray::fromStringList(row));
    QJsonArray amounts;
    for (int i : amountColumns)
        amounts.append(i);
    const QString expected = file + u".expected.json"_s;
    QFile f(expected);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        QJsonDocument(
            QJsonObject{{u"header"_s, header}, {u"rows"_s, body}, {u"amountColumns"_s, amounts}})
            .toJson());
    f.close();
    QProcess python;
    python.start(u"python3"_s, {QStringLiteral(SELVARO_CSV_CHECK), file, expected});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardOutput().toStdString()
                                    << python.readAllStandardError().toStdString();
}

} // namespace selvaro::test
