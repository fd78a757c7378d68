#include "shell/sections.h"

#include "commerce/finance_screen.h"
#include "commerce/pharmacy_commerce.h"
#include "desk/order_action_dialogs.h"
#include "desk/orders_screen.h"
#include "desk/pharmacy_notifications.h"
#include "dialogs/medicine_thumbnail.h"
#include "features/medicine_library.h"
#include "features/reports_screen.h"
#include "features/returns_screen.h"
#include "inventory/inventory_screen.h"
#include "platform/services.h"
#include "records/messages_screen.h"
#include "records/pharmacy_settings.h"
#include "shell/update_banner.h"
#include "workspace/auto_updater.h"
#include "workspace/pharmacy_workspace.h"

namespace selvaro::shell {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;

namespace {

QWidget *ordersScreen(const SectionContext &c, QWidget *parent)
{
    return new desk::OrdersScreen(c.workspace, c.services, parent);
}

QWidget *financeScreen(const SectionContext &c, QWidget *parent)
{
    return new commerce::FinanceScreen(c.workspace, c.services.clock, parent);
}

QWidget *inventoryScreen(const SectionContext &c, QWidget *parent)
{
    return new inventory::InventoryScreen(c.workspace, c.services, parent);
}

QWidget *notificationsScreen(const SectionContext &c, QWidget *parent)
{
    return new desk::PharmacyNotifications(c.workspace, c.openOrder, parent);
}

QWidget *messagesScreen(const SectionContext &c, QWidget *parent)
{
    return new records::MessagesScreen(c.workspace, parent);
}

QWidget *settingsScreen(const SectionContext &c, QWidget *parent)
{
    return new records::PharmacySettings(c.workspace, parent);
}

// The library, the reports and the returns.
template<typename Screen> QWidget *featuresScreen(const SectionContext &c, QWidget *parent)
{
    return new Screen(c.workspace, c.services, parent);
}

template<commerce::CommerceSection Section>
QWidget *commerceScreen(const SectionContext &c, QWidget *parent)
{
    return new commerce::PharmacyCommerce(c.workspace, c.services, Section, parent);
}

} // namespace

const std::array<SectionInfo, kSectionCount> &sections()
{
    static const std::array<SectionInfo, kSectionCount> table = {{
        {u"التشغيل اليومي", u"الطلبات", icons::receiptLong, true, &ordersScreen},
        {nullptr, u"المخزون", icons::medication, true, &inventoryScreen},
        {nullptr, u"الرسائل", icons::forum, true, &messagesScreen},
        {nullptr, u"العمولات والتسويات", icons::accountBalance, false, &financeScreen},
        {u"المكتبة والتقارير", u"مكتبة الأدوية", icons::menuBook, false,
         &featuresScreen<features::MedicineLibrary>},
        {nullptr, u"التقارير والركود", icons::analytics, false,
         &featuresScreen<features::ReportsScreen>},
        {nullptr, u"المرتجعات", icons::assignmentReturn, false,
         &featuresScreen<features::ReturnsScreen>},
        {u"العروض والنمو", u"العروض", icons::sell, false,
         &commerceScreen<commerce::CommerceSection::offers>},
        {nullptr, u"تصفية المخزون DUVO", icons::trendingUp, false,
         &commerceScreen<commerce::CommerceSection::clearance>},
        {nullptr, u"الأصناف الأكثر طلبًا", icons::showChart, false,
         &commerceScreen<commerce::CommerceSection::demand>},
        {nullptr, u"الكوزماتيك والأم والطفل", icons::eco, false,
         &commerceScreen<commerce::CommerceSection::products>},
        {u"النظام والإعدادات", u"الإشعارات", icons::notifications, false, &notificationsScreen},
        {nullptr, u"إعدادات الصيدلية", icons::settings, false, &settingsScreen},
    }};
    return table;
}

QString sectionKey(int index, const workspace::PharmacyWorkspace &workspace)
{
    if (index == kSettingsSection)
        return u"12:"_s + workspace.pharmacyId();
    return QString::number(index);
}

void openReportDialog(QWidget *context, workspace::PharmacyWorkspace &workspace)
{
    desk::reportDialog(context, workspace);
}

void clearScreenImageCaches()
{
    inventory::clearMedicineImageCache();
}

QWidget *makeUpdateBanner(workspace::PharmacyWorkspace &workspace, QWidget *parent)
{
    auto *controller = workspace::UpdateController::of(workspace);
    if (!controller)
        return nullptr;
    return new UpdateBanner(workspace, *controller, controller->downloadPage(), parent);
}

} // namespace selvaro::shell
