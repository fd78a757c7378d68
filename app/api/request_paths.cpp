#include "api/request_paths.h"

#include <QUrl>

namespace selvaro::api {

QString pathSegment(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString orderPath(const QString &orderId)
{
    return QStringLiteral("orders/") + pathSegment(orderId);
}

} // namespace selvaro::api
