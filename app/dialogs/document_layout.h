#pragma once

#include "rules/printed_documents.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPageLayout>

class QPagedPaintDevice;

// The printed documents on paper, right to left, in Tajawal (titles and table headers bold).
// A4: portrait, 2 cm margins on every side, flowing over as many pages as the content needs,
// a table's header row repeated on every page. The 80 mm roll: 72 mm printed between 4 mm
// margins, one page as long as the content (up to the 5 m a PDF page can be), smaller type, each line of a table's first
// column (an item's name) on a line of its own above the other columns.
namespace selvaro::commerce {

inline constexpr double kA4WidthPoints = 595.28;
inline constexpr double kA4HeightPoints = 841.89;
inline constexpr double kMarginPoints = 56.69;
inline constexpr double kRollWidthMillimetres = 80;
inline constexpr double kRollMarginMillimetres = 4;

// Adds Tajawal Regular and Bold from the program's assets to the font database (once).
// False when either file cannot be read.
bool loadDocumentFonts();

// The paper and margins the document is laid out on; a roll's length follows its content.
QPageLayout documentPageLayout(const PrintedDocument &document);

// Whether a page size the print dialog offers is a roll's (at most 90 mm wide).
bool isRollPageSize(const QPageSize &size);

// Sets the device up with the document's page layout and paints every page of it.
// Answers the number of pages, 0 when the device could not be painted on.
int paintDocument(const PrintedDocument &document, QPagedPaintDevice &device);

// Each page's body (inside the margins) as a picture at `dpi`, for the on-screen preview:
// pictures keep the text exactly as laid out, where a recorded page would lay mixed Arabic
// and Latin runs out again.
QList<QImage> renderPages(const PrintedDocument &document, double dpi);

// The document as PDF bytes.
QByteArray renderPdf(const PrintedDocument &document, const QString &title = {});

} // namespace selvaro::commerce
