#pragma once

#include "api/pharmacy_gateway.h"
#include "rules/csv_export.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSaveFile>
#include <QString>

// A table of rules/csv_export.h exported to a CSV file: read from the server page after page
// into a QSaveFile, so a cancelled or failed export leaves no file behind (and an older file
// of that name untouched).
namespace selvaro::commerce {

// Writes one CSV file through a QSaveFile: nothing appears under the name before commit().
class CsvWriter
{
public:
    explicit CsvWriter(const QString &fileName);
    // Opens the temporary file and writes the byte-order mark and the header line.
    bool open(const QList<CsvColumn> &columns);
    bool write(const QList<CsvColumn> &columns, const QList<QJsonObject> &rows);
    bool commit();
    void cancel();

private:
    QSaveFile m_file;
    QByteArray m_buffer;
};

struct CsvExportResult {
    enum class Outcome { saved, cancelled, failed };
    Outcome outcome = Outcome::failed;
    int rows = 0;
    QString message; // Arabic, for the pharmacist
    // A read failed as the desk's own reads lock it (no connection, a broken-down back end, a
    // session or access that ended): the caller locks the workspace with the message.
    bool locksWorkspace = false;
};

// One export run: reads every page of the table for the pharmacy and writes the file.
class CsvExport : public QObject
{
    Q_OBJECT
public:
    CsvExport(api::PharmacyGateway &gateway, QString pharmacyId, CsvTable table, QString fileName,
              QObject *parent = nullptr);

    QCoro::Task<CsvExportResult> run();
    // Stops at the next page: the file is not written.
    void cancel();
    int rowsRead() const { return m_rows; }

    static QString savedText(int rows);
    static QString cancelledText();
    static QString unwritableText();
    static QString malformedText();

Q_SIGNALS:
    void progressed(int rows, int pages);

private:
    api::PharmacyGateway &m_gateway;
    QString m_pharmacyId;
    CsvTable m_table;
    QString m_fileName;
    bool m_cancelled = false;
    int m_rows = 0;
};

} // namespace selvaro::commerce
