#pragma once

#include "channel/standard_codec.h"

#include <QString>

#include <functional>

class QWidget;

namespace selvaro::host {

// The title and the filter's label are texts::pickerTitle() and texts::pickerFilterLabel().
inline constexpr char kPickerPatterns[] = "*.jpg;*.jpeg;*.png;*.webp;*.jfif;*.bmp";
// A photo is accepted from 1 byte up to exactly 4 MiB.
inline constexpr qint64 kMaxProductImageBytes = 4 * 1024 * 1024;

// What the open-file dialog gave back.
struct PickedFile {
    enum class Outcome {
        Chosen,      // path names the file
        Cancelled,   // the user closed the dialog without a file
        Unavailable, // the dialog could not be shown
    };
    Outcome outcome = Outcome::Cancelled;
    QString path;
};

// Shows the modal dialog owned by the given window and waits for it. Replaceable, so tests
// choose a file without clicking.
using FilePicker = std::function<PickedFile(QWidget *owner)>;

// The system's open-file dialog with the title and filter of the host's texts, one existing file only.
PickedFile showProductImageDialog(QWidget *owner);

// The answer to "pickProductImage" for what the dialog gave back: the whole file as bytes,
// null for a cancel, or the "image"/"image-size" errors.
channel::Reply productImageReply(const PickedFile &picked);

} // namespace selvaro::host
