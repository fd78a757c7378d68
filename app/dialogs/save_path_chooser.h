#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace selvaro::dialogs {

// Asks where to save a file; answers the chosen path, or empty when the pharmacist gave up.
// The desk asks with the system's save dialog; a caller may hand its own.
using SavePathChooser = std::function<QString(QWidget *parent, const QString &suggestedName)>;

} // namespace selvaro::dialogs
