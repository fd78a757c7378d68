// The host's texts on Windows.
#include "host_texts.h"

namespace selvaro::host::texts {

QString storageUnavailable()
{
    return QStringLiteral("Windows credential storage unavailable");
}

QString storageMissing()
{
    // The Credential Manager is part of every Windows; this reply never occurs there.
    return QStringLiteral("Windows credential storage unavailable");
}

QString audioUnavailable()
{
    return QStringLiteral("Windows notification audio unavailable");
}

QString pickerTitle()
{
    return QStringLiteral("Choose product photo");
}

QString pickerFilterLabel()
{
    return QStringLiteral("Product images (JPEG, PNG, WebP, BMP)");
}

} // namespace selvaro::host::texts
