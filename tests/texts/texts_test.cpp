// The sentences the pharmacist reads, pinned to the exact words the program is built to
// show. Tests elsewhere compare with the constants; this table is what keeps the constants
// themselves right.
#include "api/api_texts.h"
#include "rules/alert_rules.h"
#include "rules/order_action_rules.h"
#include "rules/printed_documents.h"
#include "rules/quote_rules.h"
#include "shell/pharmacy_app.h"
#include "workspace/pharmacy_workspace.h"

#include <gtest/gtest.h>

using namespace selvaro;
using workspace::PharmacyWorkspace;

namespace {

struct Text {
    const char *name;
    QString actual;
    const char *expected;
};

} // namespace

TEST(Texts, EachSentenceReadsExactlyAsWritten)
{
    const Text table[] = {
        {"lock", PharmacyWorkspace::defaultLockMessage, "تعذر الوصول إلى الخادم. لا يمكن العمل دون اتصال."},
        {"checking", PharmacyWorkspace::checkingMessage, "جارٍ التحقق من نتيجة العملية. أعد الاتصال بالخادم."},
        {"streamLocked", PharmacyWorkspace::streamLockedMessage, "انتهت الجلسة أو صلاحية الصيدلية؛ أعد تسجيل الدخول."},
        {"restoreFailed", PharmacyWorkspace::restoreFailedMessage, "تعذر استعادة الجلسة. سجّل الدخول."},
        {"pickupRejected", PharmacyWorkspace::pickupRejectedMessage, "رفض الخادم رمز الاستلام؛ لم يُغلق الطلب."},
        {"malformedReply", PharmacyWorkspace::malformedReplyMessage, "تعذر الوصول إلى خدمة الصيدلية"},
        {"connectionLost", api::connectionLostFailure().message(), "انقطع الاتصال بالخادم. أعد الاتصال للتحقق من البيانات."},
        {"unreadableReply", api::unreadableReplyFailure().message(), "تعذر الوصول إلى خدمة الصيدلية"},
        {"sessionChanged", api::sessionChangedFailure().message(), "تغيرت الجلسة؛ أعد تسجيل الدخول."},
        {"signInFirst", api::signInFirstFailure().message(), "سجّل الدخول أولًا"},
        {"signInRefused", api::signInRefusedFailure().message(), "تعذر تسجيل الدخول. راجع البريد وكلمة المرور أو حالة الحساب."},
        {"sessionEnded", api::sessionEndedFailure().message(), "انتهت جلسة الدخول؛ سجّل الدخول مجددًا"},
        {"resetRefused", api::resetRefusedFailure().message(), "تعذر إرسال رابط الاستعادة. حاول لاحقًا."},
        {"liveConnection", api::liveConnectionFailure().message(), "تعذر إنشاء الاتصال المباشر"},
        {"operationFailed", api::operationFailedMessage(), "تعذر تنفيذ العملية"},
        {"windowTitle", shell::PharmacyApp::title, "سلفارو للصيدلية"},
        {"connecting", shell::PharmacyApp::connectingText, "جارٍ التحقق من الجلسة والاتصال بالخادم…"},
        {"announceTitled", desk::alertAnnouncement(1, QStringLiteral("طلب جديد")), "إشعار جديد (1): طلب جديد"},
        {"announceCount", desk::alertAnnouncement(5, QStringLiteral(" ")), "وصلت 5 إشعارات جديدة"},
        {"quoteName", desk::kEnterNameMessage, "أدخل الاسم"},
        {"quoteQuantity", desk::kValidQuantityMessage, "كمية صحيحة"},
        {"quotePrice", desk::kEnterPriceMessage, "أدخل السعر"},
        {"cancelReason", desk::kWriteReasonMessage, "اكتب السبب"},
        {"reportDetails", desk::kReportDetailsMessage, "اكتب تفاصيل واضحة من 10 أحرف على الأقل"},
        {"pickupCode", desk::kPickupCodeMessage, "أدخل رمز المريض من 4 أرقام"},
        {"returnQuantity", desk::kRemainingQuantityMessage, "راجع الكمية المتبقية"},
        {"returnReason", desk::kReturnReasonMessage, "أدخل سبب الاسترجاع"},
        {"rejectReason", desk::kRejectReasonMessage, "أدخل سبب رفض الاسترجاع"},
        {"refundReference", desk::kReferenceMessage, "أدخل المرجع"},
        {"returnCode", desk::kReturnCodeMessage, "أدخل رمزًا من 6 أرقام"},
        {"receiptJob", commerce::kReceiptJobName, "سلفارو - إيصال استلام"},
        {"reportJob", commerce::kReportJobName, "سلفارو - تقرير الصيدلية"},
        {"printNeedsServer", commerce::kPrintNeedsServer, "يلزم الاتصال بالخادم للطباعة"},
        {"printNeedsPharmacy", commerce::kPrintNeedsSamePharmacy, "يلزم الاتصال بالصيدلية نفسها للطباعة"},
    };
    for (const Text &t : table)
        EXPECT_EQ(t.actual, QString::fromUtf8(t.expected)) << t.name;
}
