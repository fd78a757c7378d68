// Feeds arbitrary JSON records through the readers the order desk builds its screens from:
// the order detail, the orders list, the notification card, the prescription's analysis and
// the medical profile. Whatever the network sends, none of them may crash, throw or read out
// of bounds, and a few invariants hold.
#include "rules/order_desk_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace selvaro::desk;

namespace {

void feed(const QJsonObject &record, const QList<QJsonObject> &all)
{
    const OrderDetailView detail = orderDetailView(record);
    if (detail.patient.isEmpty() || (detail.legacy && !detail.actions.isEmpty()))
        std::abort();
    for (const OrderLineView &line : detail.lines) {
        if (line.name.isEmpty() || !line.price.endsWith(QStringLiteral(" د.ل")))
            std::abort();
    }
    const NotificationCardView alone = notificationCardView(record, nullptr);
    const NotificationCardView withOrder = notificationCardView(record, &record);
    if (alone.title.isEmpty() || alone.eventCount < 1 ||
        alone.showOpen != !alone.orderId.isEmpty() || withOrder.showRead != withOrder.unread)
        std::abort();
    (void)prescriptionAnalysisView(record);
    (void)medicalProfileView(record, 2026);
    (void)advanceStep(OrderAction::startPreparing);

    const QList<QJsonObject> collapsed = collapseOrders(all);
    if (collapsed.size() > all.size())
        std::abort();
    const OrdersQuery queries[] = {
        {}, {QStringLiteral("a"), OrdersFilter::all, false}, {detail.id, OrdersFilter::completed, true}};
    for (const OrdersQuery &q : queries) {
        if (visibleOrders(all, q).size() > collapsed.size())
            std::abort();
    }
    (void)orderCounts(all);
    (void)filterForSelection(all, detail.id, OrdersFilter::active);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    QList<QJsonObject> all;
    if (doc.isObject()) {
        all.append(doc.object());
    } else if (doc.isArray()) {
        for (const QJsonValue &v : doc.array())
            all.append(v.toObject());
    }
    for (const QJsonObject &record : std::as_const(all))
        feed(record, all);
    return 0;
}
