#include "platform/platform_texts.h"

#include "selvaro/build_settings.h"

namespace selvaro::platform {

using namespace Qt::Literals::StringLiterals;

QString platformName()
{
    return u"Windows"_s;
}

QString versionChipText()
{
    return platformName() + u" • الإصدار "_s + QLatin1String(build::versionNumber);
}

QString loginPillText()
{
    return u"منظومة سلفارو للصيدليات • "_s + platformName();
}

QString soundTestPlayedText()
{
    return u"تم تشغيل نغمة التجربة. إن لم تسمعها، تحقق من مستوى صوت سلفارو وجهاز الإخراج في Windows."_s;
}

QString soundChannelMissingText()
{
    return u"نسخة Windows المفتوحة لا تدعم قناة الصوت. أغلق سلفارو وثبّت أحدث نسخة من المثبّت الكامل."_s;
}

QString soundDeviceMissingText()
{
    return u"لم يعثر Windows على جهاز صوت. وصّل السماعات أو اختر جهاز إخراج من إعدادات الصوت."_s;
}

QString soundResourceMissingText()
{
    return u"نغمة التنبيه مفقودة من ملف التطبيق. ثبّت أحدث نسخة من المثبّت الكامل."_s;
}

QString soundFailedText()
{
    return u"تعذّر تشغيل صوت التنبيه. تحقق من جهاز الإخراج ومستوى صوت سلفارو في Windows. رمز الفحص: "_s;
}

QString vaultUnavailableText()
{
    return u"تعذّر الوصول إلى مدير بيانات الاعتماد في Windows. حاول مجددًا."_s;
}

QString vaultMissingText()
{
    return u"مدير بيانات الاعتماد غير متوفر على هذا الجهاز، فلن تُتذكّر الجلسة بعد إغلاق البرنامج. يمكنك مواصلة العمل."_s;
}

QString programIncompleteText(const QString &file)
{
    // The path reads left to right inside the sentence.
    return u"تعذر تحميل جزء من البرنامج: %1. ثبّت البرنامج من جديد بالمثبّت الكامل ثم افتحه."_s.arg(QChar(0x2066) + file + QChar(0x2069));
}

} // namespace selvaro::platform
