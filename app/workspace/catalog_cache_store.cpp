#include "workspace/catalog_cache_store.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QtConcurrent>

namespace selvaro::workspace {

using namespace Qt::Literals::StringLiterals;

namespace {

QString safeKey(const QString &key)
{
    QString safe = key;
    for (QChar &c : safe) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                             || u == '_' || u == '-';
        if (!allowed)
            c = u'_';
    }
    return safe;
}

std::optional<QJsonObject> readFile(const QString &path)
{
    QFile file(path);
    if (!file.exists() || file.size() == 0 || file.size() > CatalogCacheStore::kMaxFileBytes
        || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.read(CatalogCacheStore::kMaxFileBytes + 1);
    if (text.isEmpty() || text.size() > CatalogCacheStore::kMaxFileBytes)
        return std::nullopt;
    return CatalogCacheStore::decodeCatalogCacheJson(text);
}

void writeFile(const QString &directory, const QString &path, const QJsonObject &document)
{
    if (!QDir().mkpath(directory))
        return;
    const QByteArray text = CatalogCacheStore::encodeCatalogCacheJson(document);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

// The worker jobs: each reads or writes one file on a pool thread.
QFuture<std::optional<QJsonObject>> startRead(const QString &path)
{
    return QtConcurrent::run([path] { return readFile(path); });
}

QFuture<void> startWrite(const QString &directory, const QString &path, const QJsonObject &document)
{
    return QtConcurrent::run([directory, path, document] { writeFile(directory, path, document); });
}

QJsonObject cacheDocument(const QJsonObject &payload)
{
    QJsonObject document;
    document.insert(u"savedAt"_s, QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    document.insert(u"payload"_s, payload);
    return document;
}

} // namespace

CatalogCacheStore::CatalogCacheStore(bool disabled, QString directory, QObject *parent)
    : QObject(parent)
    , m_disabled(disabled)
    , m_directory(directory.isEmpty() ? _resolveDir() : std::move(directory))
{
}

QString CatalogCacheStore::cacheFile(const QString &key) const
{
    return QDir(m_directory).filePath(u"catalog_cache_"_s + safeKey(key) + u".json"_s);
}

QByteArray CatalogCacheStore::encodeCatalogCacheJson(const QJsonObject &document)
{
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> CatalogCacheStore::decodeCatalogCacheJson(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QCoro::Task<std::optional<QJsonObject>> CatalogCacheStore::readAsync(QString key) const
{
    if (m_disabled)
        co_return std::nullopt;
    co_return co_await startRead(cacheFile(key));
}

QCoro::Task<> CatalogCacheStore::write(QString key, QJsonObject payload) const
{
    if (m_disabled)
        co_return;
    co_await startWrite(m_directory, cacheFile(key), cacheDocument(payload));
}

} // namespace selvaro::workspace
