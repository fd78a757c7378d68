#include "workspace/workspace_internal.h"

#include <QJsonArray>

namespace selvaro::workspace::internal {

PharmacyWorkspace::Rows rowsOf(const QJsonObject &reply)
{
    const QJsonValue rows = reply.value(kRows);
    const QJsonValue cursor = reply.value(kNextCursor);
    if (!(rows.isArray() || rows.isUndefined() || rows.isNull())
        || !(cursor.isString() || cursor.isNull() || cursor.isUndefined()))
        throw ApiFailure(QStringLiteral("connection"), PharmacyWorkspace::malformedReplyMessage);
    PharmacyWorkspace::Rows out;
    const QJsonArray array = rows.toArray();
    out.reserve(array.size());
    for (const QJsonValue &row : array) {
        if (row.isObject())
            out.append(row.toObject());
    }
    return out;
}

QString cursorOf(const QJsonObject &reply)
{
    const QJsonValue cursor = reply.value(kNextCursor);
    return cursor.isString() ? cursor.toString() : QString();
}

QString trimmedOrderId(const QJsonObject &row)
{
    const QJsonValue v = row.value(kOrderId);
    return v.isString() ? v.toString().trimmed() : QString();
}

api::Query queryOf(const QString &name, const QString &value)
{
    api::Query query;
    query.append({name, value});
    return query;
}

QJsonObject objectOf(const QString &key, const QJsonValue &value)
{
    QJsonObject object;
    object.insert(key, value);
    return object;
}

} // namespace selvaro::workspace::internal
