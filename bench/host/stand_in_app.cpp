// A stand-in for the application logic that builds nothing but one label, so the benchmark can
// tell the host's own start-up cost from the application's.
#include "app_entry.h"

#include <QLabel>

extern "C" SELVARO_APP_EXPORT QWidget *selvaro_app_create(const selvaro::AppStartup *startup)
{
    // The label measures its text: the font configuration the host reads must be there.
    if (startup && startup->awaitFontConfiguration)
        startup->awaitFontConfiguration();
    return new QLabel(QStringLiteral("سلفارو للصيدلي"));
}
