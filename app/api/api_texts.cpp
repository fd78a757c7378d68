#include "api/api_texts.h"

using namespace Qt::StringLiterals;

namespace selvaro::api {

ApiFailure connectionLostFailure()
{
    return ApiFailure(u"connection"_s, u"انقطع الاتصال بالخادم. أعد الاتصال للتحقق من البيانات."_s);
}

ApiFailure unreadableReplyFailure()
{
    return ApiFailure(u"connection"_s, u"تعذر الوصول إلى خدمة الصيدلية"_s);
}

ApiFailure sessionChangedFailure()
{
    return ApiFailure(u"unauthenticated"_s, u"تغيرت الجلسة؛ أعد تسجيل الدخول."_s);
}

ApiFailure signInFirstFailure()
{
    return ApiFailure(u"unauthenticated"_s, u"سجّل الدخول أولًا"_s);
}

ApiFailure signInRefusedFailure()
{
    return ApiFailure(u"unauthenticated"_s,
                      u"تعذر تسجيل الدخول. راجع البريد وكلمة المرور أو حالة الحساب."_s);
}

ApiFailure sessionEndedFailure()
{
    return ApiFailure(u"unauthenticated"_s, u"انتهت جلسة الدخول؛ سجّل الدخول مجددًا"_s);
}

ApiFailure resetRefusedFailure()
{
    return ApiFailure(u"reset-failed"_s, u"تعذر إرسال رابط الاستعادة. حاول لاحقًا."_s);
}

ApiFailure liveConnectionFailure()
{
    return ApiFailure(u"connection"_s, u"تعذر إنشاء الاتصال المباشر"_s);
}

QString operationFailedMessage()
{
    return u"تعذر تنفيذ العملية"_s;
}

QString failureMessage(std::exception_ptr failure)
{
    const std::optional<ApiFailure> api = apiFailureOf(failure);
    return api ? api->message() : operationFailedMessage();
}

} // namespace selvaro::api
