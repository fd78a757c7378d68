#pragma once

#include "rules/printed_documents.h"

#include <QByteArray>
#include <QImage>
#include <QList>

class QPagedPaintDevice;

// The printed documents on paper: A4 portrait, 2 cm margins on every side, right to left, in
// Tajawal (titles and table headers bold), flowing over as many pages as the content needs.
namespace selvaro::commerce {

inline constexpr double kA4WidthPoints = 595.28;
inline constexpr double kA4HeightPoints = 841.89;
inline constexpr double kMarginPoints = 56.69;

// Adds Tajawal Regular and Bold from the program's assets to the font database (once).
// False when either file cannot be read.
bool loadDocumentFonts();

// Sets the device up as an A4 page with the margins and paints every page of the document.
// Answers the number of pages.
int paintDocument(const PrintedDocument &document, QPagedPaintDevice &device);

// Each page's body (inside the margins) as a picture at `dpi`, for the on-screen preview:
// pictures keep the text exactly as laid out, where a recorded page would lay mixed Arabic
// and Latin runs out again.
QList<QImage> renderPages(const PrintedDocument &document, double dpi);

// The document as PDF bytes.
QByteArray renderPdf(const PrintedDocument &document, const QString &title = {});

} // namespace selvaro::commerce
