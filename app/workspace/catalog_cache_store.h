#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

namespace selvaro::workspace {

// Keeps the last unfiltered first page of each catalogue source on disk, so the library can
// show entries at once when it opens, before the network answers. It holds nothing in memory:
// every call works on its files, one per key, "catalog_cache_<key>.json", each one JSON object
// {"savedAt": local time, "payload": the reply as received}. Entries never expire.
//
// Files are written through a temporary file renamed into place, so a crash or a second
// writer never leaves half a file; a file that is missing, empty, not a JSON object, or too
// large reads as absent and is replaced by the next good write. JSON and file work run on a
// worker thread. Nothing is ever reported to the pharmacist: a cache that fails costs only the
// cache.
class CatalogCacheStore : public QObject
{
    Q_OBJECT
public:
    // directory empty: the platform's folder (_resolveDir). disabled: reads return nothing and
    // writes do nothing (the test runner's switch).
    explicit CatalogCacheStore(bool disabled, QString directory = {}, QObject *parent = nullptr);

    QCoro::Task<std::optional<QJsonObject>> readAsync(QString key) const;
    // Callers need not wait: the task completes when the file is written or the write failed.
    QCoro::Task<> write(QString key, QJsonObject payload) const;

    bool disabled() const { return m_disabled; }
    QString directory() const { return m_directory; }
    QString cacheFile(const QString &key) const;
    static QByteArray encodeCatalogCacheJson(const QJsonObject &document);
    // The object, or none when the text is not one JSON object.
    static std::optional<QJsonObject> decodeCatalogCacheJson(const QByteArray &text);

    // Larger files are not caches this program wrote: read as absent.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

private:
    // On Windows "%LOCALAPPDATA%\SelvaroPharmacy" (the temporary folder's when unset); elsewhere
    // the program's folder in the user's cache location.
    static QString _resolveDir();

    bool m_disabled;
    QString m_directory;
};

} // namespace selvaro::workspace
