// The widget-free rules of the back-end client: ids in request paths, and the sentence a caught
// failure shows.
#include "api/api_texts.h"
#include "api/request_paths.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace selvaro::api;
using namespace Qt::Literals::StringLiterals;

TEST(RequestPaths, AnIdStaysOneSegment)
{
    struct Case {
        QString id;
        QString segment;
    } cases[] = {
        {u"ord-12_a.b~c"_s, u"ord-12_a.b~c"_s},
        {u"a/b?c"_s, u"a%2Fb%3Fc"_s},
        {u"../x"_s, u"..%2Fx"_s},
        {u"a b#c%"_s, u"a%20b%23c%25"_s},
        {u"&q=1"_s, u"%26q%3D1"_s},
        {u"طلب"_s, u"%D8%B7%D9%84%D8%A8"_s},
        {u""_s, u""_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pathSegment(c.id), c.segment) << qPrintable(c.id);
        EXPECT_EQ(orderPath(c.id), u"orders/"_s + c.segment) << qPrintable(c.id);
    }
}

TEST(FailureMessage, AnApiFailureSpeaksAnythingElseIsTheGeneralSentence)
{
    struct Case {
        std::exception_ptr failure;
        bool api;
        QString message;
    } cases[] = {
        {std::make_exception_ptr(ApiFailure(u"not-found"_s, u"الطلب غير موجود"_s)), true,
         u"الطلب غير موجود"_s},
        {std::make_exception_ptr(connectionLostFailure()), true,
         u"انقطع الاتصال بالخادم. أعد الاتصال للتحقق من البيانات."_s},
        {std::make_exception_ptr(std::runtime_error("bad")), false, u"تعذر تنفيذ العملية"_s},
        {std::make_exception_ptr(42), false, u"تعذر تنفيذ العملية"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(apiFailureOf(c.failure).has_value(), c.api) << qPrintable(c.message);
        EXPECT_EQ(failureMessage(c.failure), c.message);
    }
}
