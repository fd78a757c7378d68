// The host's texts on Linux. The photo dialog is drawn by Qt in the application's language.
#include "host_texts.h"

namespace selvaro::host::texts {

QString storageUnavailable()
{
    return QStringLiteral("Linux credential storage (Secret Service) unavailable");
}

QString storageMissing()
{
    return QStringLiteral("No Secret Service on the session bus");
}

QString audioUnavailable()
{
    return QStringLiteral("Linux notification audio unavailable");
}

QString pickerTitle()
{
    return QStringLiteral("اختر صورة المنتج");
}

QString pickerFilterLabel()
{
    return QStringLiteral("صور المنتجات (JPEG وPNG وWebP وBMP)");
}

} // namespace selvaro::host::texts
