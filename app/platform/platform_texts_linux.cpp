#include "platform/platform_texts.h"

#include "selvaro/build_settings.h"

namespace selvaro::platform {

using namespace Qt::Literals::StringLiterals;

QString platformName()
{
    return u"Linux"_s;
}

QString versionChipText()
{
    return platformName() + u" • الإصدار "_s + QLatin1String(build::versionNumber);
}

} // namespace selvaro::platform
