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

QString loginPillText()
{
    return u"منظومة سلفارو للصيدليات • "_s + platformName();
}

// On Linux the sound goes through the desktop's sound server, and the program is installed
// from its package.

QString soundTestPlayedText()
{
    return u"تم تشغيل نغمة التجربة. إن لم تسمعها، تحقق من مخرج الصوت ومستوى صوت سلفارو في إعدادات الصوت لسطح المكتب."_s;
}

QString soundChannelMissingText()
{
    return u"نسخة Linux المفتوحة لا تدعم قناة الصوت. أغلق سلفارو وثبّت أحدث نسخة من الحزمة."_s;
}

QString soundDeviceMissingText()
{
    return u"لم يعثر سطح المكتب على مخرج صوت. وصّل السماعات أو اختر مخرج الصوت من إعدادات الصوت لسطح المكتب."_s;
}

QString soundResourceMissingText()
{
    return u"نغمة التنبيه مفقودة من ملفات التطبيق. ثبّت أحدث نسخة من الحزمة."_s;
}

QString soundFailedText()
{
    return u"تعذّر تشغيل صوت التنبيه. تحقق من مخرج الصوت ومستوى صوت سلفارو في إعدادات الصوت لسطح المكتب. رمز الفحص: "_s;
}

QString vaultUnavailableText()
{
    return u"تعذّر الوصول إلى حافظة كلمات المرور في سطح المكتب (Secret Service). افتح قفل حلقة المفاتيح ثم حاول مجددًا."_s;
}

QString vaultMissingText()
{
    return u"لا توجد حافظة كلمات مرور (Secret Service) على هذا الجهاز، فلن تُتذكّر الجلسة بعد إغلاق البرنامج. يمكنك مواصلة العمل."_s;
}

QString programIncompleteText(const QString &file)
{
    // The path reads left to right inside the sentence.
    return u"تعذر تحميل جزء من البرنامج: %1. ثبّت الحزمة من جديد ثم افتح البرنامج."_s.arg(QChar(0x2066) + file + QChar(0x2069));
}

} // namespace selvaro::platform
