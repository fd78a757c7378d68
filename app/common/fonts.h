#pragma once

#include <QString>

class QObject;

namespace selvaro {

// The family every screen and every printed page is set in.
inline const QString kFontFamily = QStringLiteral("Tajawal");

// Which faces of the family to register: start-up registers the regular face before the first
// frame and the bold one right after it (until then bold text is drawn from the regular face).
enum class FontFaces { Regular, RegularAndBold };

// Adds Tajawal Regular (and Bold) from the program's resources to the font database and makes
// Tajawal the application font, keeping the platform's default size. Needs a
// QGuiApplication; call it on the UI thread. Calling it again re-applies the family without
// registering the files twice. Returns false when a file cannot be registered (or there
// is no application yet); the application font is then left as it was.
//
// Widgets created afterwards start in Tajawal. A widget that already exists (the host's
// window) keeps the font it resolved when it was made, because Qt only hands a change of the
// application font on to existing widgets once the application runs; pass it as
// `existingWindow` and it re-resolves its font, and its children's, at once.
bool registerFonts(QObject *existingWindow = nullptr, FontFaces faces = FontFaces::RegularAndBold);

} // namespace selvaro
