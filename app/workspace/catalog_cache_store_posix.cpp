#include "workspace/catalog_cache_store.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace selvaro::workspace {

// The program's folder in the user's cache, else one in the temporary folder.
QString CatalogCacheStore::_resolveDir()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return location.isEmpty() ? QDir::cleanPath(QDir::tempPath() + u"/SelvaroPharmacy"_s)
                              : location;
}

} // namespace selvaro::workspace
