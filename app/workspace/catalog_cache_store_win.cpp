#include "workspace/catalog_cache_store.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace selvaro::workspace {

// The user's local application data (the cache belongs to this machine), else the temporary
// folder.
QString CatalogCacheStore::_resolveDir()
{
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir::cleanPath(base + u"/SelvaroPharmacy"_s);
}

} // namespace selvaro::workspace
