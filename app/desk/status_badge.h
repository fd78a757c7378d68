#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace selvaro::desk {

// The fully rounded pill of an order status, in the status's colours.
QLabel *statusBadge(const QString &status, QWidget *parent = nullptr);
// Re-targets an existing badge (list delegates and rebuilt rows reuse theirs).
void setStatusBadge(QLabel *badge, const QString &status);

} // namespace selvaro::desk
