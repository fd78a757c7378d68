#include "platform/host_reply.h"

#include "common/api_failure.h"
#include "platform/platform_texts.h"

namespace selvaro::platform {

using namespace Qt::Literals::StringLiterals;

QString hostFailureText(const QString &code)
{
    if (code == u"vault")
        return vaultUnavailableText();
    if (code == u"vault-missing")
        return vaultMissingText();
    if (code == u"image-size")
        return u"الصورة تتجاوز 4 ميغابايت"_s;
    if (code == u"image")
        return u"تعذّر فتح الصورة؛ اختر ملف JPEG أو PNG أو WebP"_s;
    if (code == u"audio-device")
        return soundDeviceMissingText();
    if (code == u"audio-resource")
        return soundResourceMissingText();
    if (code == u"channel")
        return u"تعذّر التواصل مع البرنامج المضيف. أغلق سلفارو وافتحه مجددًا."_s;
    return u"تعذّر تنفيذ الطلب في البرنامج المضيف. رمز الفحص: "_s + code;
}

QVariant successValue(const channel::Reply &reply, const QString &code)
{
    switch (reply.kind) {
    case channel::Reply::Kind::Success:
        return reply.value;
    case channel::Reply::Kind::Error: {
        const QString failed = reply.code.isEmpty() ? code : reply.code;
        throw api::ApiFailure(failed, hostFailureText(failed));
    }
    case channel::Reply::Kind::NotImplemented:
        break;
    }
    throw api::ApiFailure(code, u"هذه النسخة من البرنامج المضيف لا تدعم هذا الطلب. ثبّت أحدث نسخة من سلفارو."_s);
}

void throwUnexpectedAnswer(const QString &code)
{
    throw api::ApiFailure(code, u"أجاب البرنامج المضيف بقيمة غير متوقعة. رمز الفحص: "_s + code);
}

} // namespace selvaro::platform
