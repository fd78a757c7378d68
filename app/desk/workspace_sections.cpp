/*
 * Turns a section index into its table row, its rebuild key and the widget that fills the desk.
 * Position in the table is the contract: entry 0 is the orders row and entry 11 the notifications
 * row, and sectionBody switches on those same numbers. Indexes without a case get a panel made
 * from the table's own label and icon, so joining a screen means adding a case while moving a row
 * means changing the numbers too.
 */
#include "desk/workspace_sections.h"

#include "desk/notifications_overview.h"
#include "desk/orders_overview.h"
#include "desk/presentation.h"
#include "workspace/pharmacy_workspace.h"

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;
namespace icons = shell::icons;

const std::array<SectionInfo, kSectionCount> &sections()
{
    // Built on the first call and kept for the life of the program, so callers may hold the
    // returned reference.
    static const std::array<SectionInfo, kSectionCount> table = {{
        {u"التشغيل اليومي", u"الطلبات", icons::receiptLong, true},
        {nullptr, u"المخزون", icons::medication, true},
        {nullptr, u"الرسائل", icons::forum, true},
        {nullptr, u"العمولات والتسويات", icons::accountBalance, false},
        {u"المكتبة والتقارير", u"مكتبة الأدوية", icons::menuBook, false},
        {nullptr, u"التقارير والركود", icons::analytics, false},
        {nullptr, u"المرتجعات", icons::assignmentReturn, false},
        {u"العروض والنمو", u"العروض", icons::sell, false},
        {nullptr, u"تصفية المخزون DUVO", icons::trendingUp, false},
        {nullptr, u"الأصناف الأكثر طلبًا", icons::showChart, false},
        {nullptr, u"الكوزماتيك والأم والطفل", icons::eco, false},
        {u"النظام والإعدادات", u"الإشعارات", icons::notifications, false},
        {nullptr, u"إعدادات الصيدلية", icons::settings, false},
    }};
    return table;
}

QString sectionKey(int index, const workspace::PharmacyWorkspace &workspace)
{
    // With pharmacy "p7" the key is "12:p7", so switching pharmacy changes it; section 3 stays "3"
    // whatever is selected.
    if (index == 12)
        return u"12:"_s + workspace.pharmacyId();
    return QString::number(index);
}

QWidget *sectionBody(const SectionContext &context, QWidget *parent)
{
    switch (context.index) {
    case 0:
        return new OrdersOverview(context.workspace, context.timings, context.clock, parent);
    case kNotificationsSection:
        return new NotificationsOverview(context.workspace, context.openOrder, parent);
    default:
        break;
    }
    // at() throws for an index outside 0 to 12 instead of reading past the table.
    const SectionInfo &info = sections().at(context.index);
    auto *placeholder = new EmptyPanel(
        QString::fromUtf16(info.label) + u"\nهذا القسم قيد الإعداد في هذه النسخة."_s, info.icon,
        parent);
    placeholder->setObjectName(u"sectionPlaceholder"_s);
    return panel(placeholder, parent);
}

QWidget *makeUpdateBanner(workspace::PharmacyWorkspace &, QWidget *)
{
    return nullptr;
}

} // namespace selvaro::desk
