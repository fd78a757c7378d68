#pragma once

// Helpers shared by the files that make up PharmacyWorkspace; not for use outside it.

#include "api/request_paths.h"
#include "workspace/pharmacy_workspace.h"

#include <optional>

namespace selvaro::workspace::internal {

using api::ApiFailure;
using api::apiFailureOf;
using api::orderPath;
using api::pathSegment;

inline const QString kId = QStringLiteral("id");
inline const QString kOrderId = QStringLiteral("orderId");
inline const QString kRows = QStringLiteral("rows");
inline const QString kNextCursor = QStringLiteral("nextCursor");
inline const QString kEventCount = QStringLiteral("eventCount");
inline const QString kRead = QStringLiteral("read");
inline const QString kStatus = QStringLiteral("status");
inline const QString kCursor = QStringLiteral("cursor");

inline constexpr qsizetype maxAlerts = 5;
// The active orders are read in pages this large, and at most this many pages (a back end
// that ignores the size still answers every active order, in more pages).
inline constexpr int activeOrdersPageSize = 100;
inline constexpr int maxActiveOrderPages = 200;
// Orders that left the active set beyond the loaded pages, read one by one per refresh.
inline constexpr qsizetype maxOrderRereads = 20;
inline constexpr qsizetype maxCachedPrescriptions = 2;
inline constexpr qsizetype maxCachedPrescriptionBytes = 5 * 1024 * 1024;

// The list envelope: "rows" (objects) and "nextCursor" (text, null or absent). Anything else
// fails the read like a reply that is not JSON.
PharmacyWorkspace::Rows rowsOf(const QJsonObject &reply);
QString cursorOf(const QJsonObject &reply);
QString trimmedOrderId(const QJsonObject &row);
// Built apart from the co_await that sends them: GCC 12 refuses an initializer list in the
// statement of a co_await.
api::Query queryOf(const QString &name, const QString &value);
QJsonObject objectOf(const QString &key, const QJsonValue &value);

} // namespace selvaro::workspace::internal
