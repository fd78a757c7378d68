#pragma once

#include <QString>

// The paths of back-end requests that carry an id.
namespace selvaro::api {

// An id placed in a request path stays one path segment whatever it holds: every byte of its
// UTF-8 form outside the unreserved characters (letters, digits, "-", ".", "_", "~") is
// percent-encoded, "/" and "?" included.
QString pathSegment(const QString &id);

// "orders/" followed by the order's id as one segment.
QString orderPath(const QString &orderId);

} // namespace selvaro::api
