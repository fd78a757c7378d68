#include "rules/order_desk_rules.h"

#include "common/json_fields.h"
#include "rules/alert_rules.h"
#include "common/arabic_count.h"
#include "rules/order_format.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;

namespace {

QString idOf(const QJsonObject &order)
{
    return textOf(order, u"id"_s);
}

bool present(const QJsonObject &record, const QString &key)
{
    const QJsonValue v = record.value(key);
    return !v.isUndefined() && !v.isNull();
}

} // namespace

// ---- orders list ----

QList<QJsonObject> collapseOrders(const QList<QJsonObject> &orders)
{
    QList<QJsonObject> out;
    out.reserve(orders.size());
    QHash<QString, qsizetype> place;
    place.reserve(orders.size());
    for (const QJsonObject &order : orders) {
        const QString id = idOf(order);
        const auto it = place.constFind(id);
        if (it == place.cend()) {
            place.insert(id, out.size());
            out.append(order);
        } else {
            out[*it] = order;
        }
    }
    return out;
}

bool passesStatusFilter(const QJsonObject &order, OrdersFilter filter)
{
    switch (filter) {
    case OrdersFilter::completed:
        return statusOf(order) == u"completed"_s;
    case OrdersFilter::all:
        return true;
    case OrdersFilter::active:
        break;
    }
    return !isClosedStatus(statusOf(order));
}

namespace {

// "YYYY-MM-DDTHH:MM:SS[.fff]Z", the form the back end writes, read without QDateTime's
// general parser (a list of thousands of orders is sorted by it); none for any other form.
std::optional<qint64> utcMillis(QStringView t)
{
    const auto digitsAt = [&](qsizetype from, qsizetype count, int *out) {
        int v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c - u'0');
        }
        *out = v;
        return true;
    };
    if (t.size() != 20 && t.size() != 24)
        return std::nullopt;
    if (t[4] != u'-' || t[7] != u'-' || t[10] != u'T' || t[13] != u':' || t[16] != u':' ||
        t.back() != u'Z')
        return std::nullopt;
    int y, mo, d, h, mi, sec, ms = 0;
    if (!digitsAt(0, 4, &y) || !digitsAt(5, 2, &mo) || !digitsAt(8, 2, &d) ||
        !digitsAt(11, 2, &h) || !digitsAt(14, 2, &mi) || !digitsAt(17, 2, &sec))
        return std::nullopt;
    if (t.size() == 24 && (t[19] != u'.' || !digitsAt(20, 3, &ms)))
        return std::nullopt;
    const QDate date(y, mo, d);
    if (!date.isValid() || h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return ((days * 24 + h) * 60 + mi) * 60'000 + qint64(sec) * 1000 + ms;
}

} // namespace

qint64 orderSortKey(const QJsonObject &order)
{
    const QJsonValue value = order.value(u"createdAt"_s);
    if (value.isString()) {
        if (const auto fast = utcMillis(value.toString()))
            return *fast;
    }
    const auto at = parseTimestamp(value);
    return at ? at->toMSecsSinceEpoch() : 0;
}

QString orderSearchText(const QJsonObject &order)
{
    return QString(textOf(order, u"patientName"_s) + u' ' + idOf(order)).toLower();
}

PreparedOrders::PreparedOrders(const QList<QJsonObject> &orders, const QSet<QString> &found)
    : m_source(orders), m_found(found)
{
    const QList<QJsonObject> collapsed = collapseOrders(orders);
    m_entries.reserve(size_t(collapsed.size()));
    for (const QJsonObject &order : collapsed) {
        const QString status = statusOf(order);
        m_entries.push_back(Entry{order, orderSearchText(order), orderSortKey(order),
                                  isClosedStatus(status), status == u"completed"_s,
                                  !found.isEmpty() && found.contains(idOf(order))});
    }
}

bool PreparedOrders::anyMatches(const QString &query) const
{
    const QString needle = query.toLower();
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [&](const Entry &e) { return e.searchText.contains(needle); });
}

QList<QJsonObject> PreparedOrders::select(const OrdersQuery &query) const
{
    const QString needle = query.query.toLower();
    std::vector<const Entry *> kept;
    kept.reserve(m_entries.size());
    for (const Entry &e : m_entries) {
        const bool shownAnyway = e.found && !needle.isEmpty();
        if (!shownAnyway &&
            (query.filter == OrdersFilter::completed
                 ? !e.completed
                 : (query.filter != OrdersFilter::all && e.closed)))
            continue;
        if (!needle.isEmpty() && !e.searchText.contains(needle))
            continue;
        kept.push_back(&e);
    }
    if (query.oldestFirst)
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Entry *a, const Entry *b) { return a->sortKey < b->sortKey; });
    else
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Entry *a, const Entry *b) { return a->sortKey > b->sortKey; });
    QList<QJsonObject> out;
    out.reserve(qsizetype(kept.size()));
    for (const Entry *e : kept)
        out.append(e->order);
    return out;
}

QList<QJsonObject> visibleOrders(const QList<QJsonObject> &orders, const OrdersQuery &query)
{
    return PreparedOrders(orders).select(query);
}

OrderCounts orderCounts(const QList<QJsonObject> &orders)
{
    OrderCounts c;
    c.loaded = int(orders.size());
    for (const QJsonObject &order : orders) {
        const QString status = statusOf(order);
        if (!isClosedStatus(status))
            ++c.active;
        if (status == u"ready"_s)
            ++c.ready;
    }
    return c;
}

QString loadedOrdersNote(int loaded)
{
    return counted(loaded, loadedOrdersNoun());
}

QString sortTooltip(bool oldestFirst)
{
    return oldestFirst ? u"الأقدم أولًا • تغيير إلى الأحدث"_s : u"الأحدث أولًا • تغيير إلى الأقدم"_s;
}

QString foundOnServerNote()
{
    return u"وُجد على الخادم"_s;
}

QString searchingServerNote()
{
    return u"لا يطابق البحث طلبًا محمّلًا • جارٍ البحث في الخادم…"_s;
}

QString serverSearchNote(int found)
{
    if (found == 0)
        return u"لا يوجد طلب مطابق على الخادم"_s;
    return u"وُجد على الخادم: "_s + QString::number(found);
}

std::optional<QJsonObject> findOrder(const QList<QJsonObject> &orders, const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    // The last record with the id is the newest content (as the list collapses them).
    for (auto it = orders.crbegin(); it != orders.crend(); ++it) {
        if (idOf(*it) == id)
            return *it;
    }
    return std::nullopt;
}

OrdersFilter filterForSelection(const QList<QJsonObject> &orders, const QString &selectedId,
                                OrdersFilter filter)
{
    if (filter != OrdersFilter::active)
        return filter;
    const auto order = findOrder(orders, selectedId);
    if (order && isClosedStatus(statusOf(*order)))
        return OrdersFilter::all;
    return filter;
}

// ---- order detail ----

QList<OrderAction> orderActions(const QJsonObject &order)
{
    using A = OrderAction;
    if (isLegacyOrder(order))
        return {};
    const QString status = statusOf(order);
    if (status == u"pending"_s)
        return {A::quote, A::cancel};
    if (status == u"confirmed"_s)
        return {A::quote, A::awaitingApproval, A::cancel};
    if (status == u"patient_confirmed"_s)
        return {A::startPreparing, A::cancel};
    if (status == u"preparing"_s)
        return {A::markReady, A::cancel};
    if (status == u"ready"_s)
        return {A::pickup, A::cancel};
    if (status == u"completed"_s)
        return {A::printReceipt, A::returnRequest};
    return {};
}

std::optional<AdvanceStep> advanceStep(OrderAction action)
{
    if (action == OrderAction::startPreparing)
        return AdvanceStep{u"بدء التجهيز"_s, u"وافق المريض على السعر. هل تبدأ تجهيز الطلب؟"_s,
                           u"preparing"_s};
    if (action == OrderAction::markReady)
        return AdvanceStep{u"جاهز للاستلام"_s, u"سيصدر الخادم رمز الاستلام للمريض فقط."_s,
                           u"ready"_s};
    return std::nullopt;
}

QString patientNameOf(const QJsonObject &record)
{
    const QString name = textOf(record, u"patientName"_s).trimmed();
    return name.isEmpty() ? u"المريض"_s : name;
}

OrderDetailView orderDetailView(const QJsonObject &order)
{
    OrderDetailView v;
    v.patient = patientNameOf(order);
    v.id = idOf(order);
    v.sent = u"أُرسل: "_s + orderDate(order.value(u"createdAt"_s));
    if (present(order, u"updatedAt"_s))
        v.updated = u"آخر تحديث: "_s + orderDate(order.value(u"updatedAt"_s));
    if (present(order, u"completedAt"_s))
        v.pickedUp = u"استلام: "_s + orderDate(order.value(u"completedAt"_s));
    v.status = statusOf(order);
    v.legacy = isLegacyOrder(order);
    v.prescription = !v.legacy && isTrue(order, u"isPrescription"_s);
    const QJsonValue items = order.value(u"items"_s);
    if (items.isArray()) {
        const QJsonArray lines = items.toArray();
        v.lines.reserve(lines.size());
        for (const QJsonValue &entry : lines) {
            const QJsonObject line = entry.toObject();
            QString name = textOf(line, u"name"_s).trimmed();
            if (name.isEmpty())
                name = textOf(line, u"medicineName"_s).trimmed();
            if (name.isEmpty())
                name = u"صنف يحتاج مراجعة"_s;
            v.lines.append({name, u"× "_s + textOf(line, u"quantity"_s, u"—"_s),
                            money(line.value(u"price"_s))});
        }
    }
    v.total = money(order.value(u"totalPrice"_s));
    v.notes = textOf(order, u"notes"_s).trimmed();
    v.actions = orderActions(order);
    return v;
}

// ---- notifications ----

QString notificationOrderId(const QJsonObject &notification)
{
    return stringOf(notification, u"orderId"_s).trimmed();
}

NotificationCardView notificationCardView(const QJsonObject &notification, const QJsonObject *order)
{
    NotificationCardView v;
    v.id = textOf(notification, u"id"_s);
    v.unread = !isTrue(notification, u"read"_s);
    v.alarming = notificationType(notification).alarming;
    v.orderId = notificationOrderId(notification);
    v.title = textOf(notification, u"title"_s).trimmed();
    if (v.title.isEmpty())
        v.title = u"إشعار"_s;
    v.patient = textOf(notification, u"patientName"_s).trimmed();
    if (v.patient.isEmpty() && order)
        v.patient = textOf(*order, u"patientName"_s).trimmed();
    if (order)
        v.status = textOf(*order, u"status"_s).trimmed();
    if (v.status.isEmpty())
        v.status = textOf(notification, u"orderStatus"_s).trimmed();
    if (!v.orderId.isEmpty())
        v.code = notificationOrderCode(v.orderId);
    const qint64 count = intOf(notification, u"eventCount"_s, 1);
    v.eventCount = int(std::clamp<qint64>(count, 1, 1'000'000));
    v.body = textOf(notification, u"body"_s);
    v.date = orderDate(notification.value(u"createdAt"_s));
    v.showOpen = !v.orderId.isEmpty();
    v.showRead = v.unread;
    return v;
}

QString notificationsHeaderCount(int unread)
{
    return QString::number(unread) + u" غير مقروءة • تُعرض أحدث حالة لكل طلب تلقائيًا دون تكرار."_s;
}

// ---- prescription ----

QString analysisStatusLabel(const QString &status)
{
    if (status == u"readable"_s)
        return u"مقروءة"_s;
    if (status == u"unreadable"_s)
        return u"غير مقروءة"_s;
    if (status == u"not_medical"_s)
        return u"ليست وصفة طبية"_s;
    return u"تحتاج مراجعة"_s;
}

PrescriptionAnalysisView prescriptionAnalysisView(const QJsonObject &order)
{
    PrescriptionAnalysisView v;
    const QJsonValue ai = order.value(u"prescriptionAi"_s);
    if (!ai.isObject())
        return v;
    const QJsonObject analysis = ai.toObject();
    v.present = true;
    v.heading =
        u"التحليل الذي أرسله المريض • "_s + analysisStatusLabel(textOf(analysis, u"status"_s));
    for (const QJsonValue &entry : analysis.value(u"items"_s).toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject item = entry.toObject();
        QStringList parts;
        for (const QString &key : {u"name"_s, u"strength"_s, u"dosage"_s, u"note"_s}) {
            const QString part = textOf(item, key).trimmed();
            // Each part keeps its own direction and its place in the Arabic reading order.
            if (!part.isEmpty())
                parts.append(isolated(part));
        }
        if (!parts.isEmpty())
            v.items.append(parts.join(u" • "_s));
    }
    v.text = textOf(analysis, u"text"_s).trimmed();
    for (const QJsonValue &entry : analysis.value(u"reviewItems"_s).toArray()) {
        const QString what = textOf(entry).trimmed();
        if (!what.isEmpty())
            v.reviewItems.append(u"يحتاج مراجعة: "_s + what);
    }
    return v;
}

double clampZoom(double factor)
{
    if (!std::isfinite(factor))
        return 1.0;
    return std::clamp(factor, kMinZoom, kMaxZoom);
}

bool canZoomOut(double scale)
{
    return scale > 0.55;
}

bool canZoomIn(double scale)
{
    return scale < 7.95;
}

double doubleTapZoom(double scale)
{
    return scale > 1.25 ? 1.0 : 2.5;
}

std::optional<double> followedScale(double stored, double transformationScale)
{
    const double next = clampZoom(transformationScale);
    if (std::abs(next - stored) > 0.01)
        return next;
    return std::nullopt;
}

QString zoomPercent(double scale)
{
    return QString::number(qRound(scale * 100)) + u'%';
}

QSize prescriptionDialogSize(QSize window)
{
    const int w = std::clamp(int(std::lround(window.width() * 0.9)), 640, 1200);
    const int h = std::clamp(int(std::lround(window.height() * 0.88)), 480, 860);
    return {w, h};
}

// ---- patient medical profile ----

namespace {

QString joinedTexts(const QJsonValue &list)
{
    QStringList parts;
    for (const QJsonValue &entry : list.toArray()) {
        if (!entry.isString())
            continue;
        const QString text = entry.toString().trimmed();
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(u"، "_s);
}

} // namespace

MedicalProfileView medicalProfileView(const QJsonObject &answer, int currentYear)
{
    MedicalProfileView v;
    const QString gender = textOf(answer, u"gender"_s).trimmed();
    v.gender = u"الجنس: "_s + (gender.isEmpty() ? u"غير مسجل"_s : gender);
    const QJsonValue birth = answer.value(u"birthYear"_s);
    // Years outside any plausible range read as not recorded (and never overflow an int).
    if (birth.isDouble() && std::abs(birth.toDouble()) < 100000) {
        const int year = int(std::trunc(birth.toDouble()));
        v.age = u"العمر: نحو "_s + counted(currentYear - year, yearsNoun());
        v.ageIsEstimate = true;
    } else {
        v.age = u"العمر: غير مسجل"_s;
    }
    const QString chronic = joinedTexts(answer.value(u"chronicDiseases"_s));
    v.chronic = u"الأمراض المزمنة: "_s + (chronic.isEmpty() ? u"لا توجد معلومات مسجلة"_s : chronic);
    const QString allergies = joinedTexts(answer.value(u"allergies"_s));
    v.allergies = u"الحساسية: "_s + (allergies.isEmpty() ? u"غير مسجلة"_s : allergies);
    const QString notes = textOf(answer, u"otherDiseases"_s).trimmed();
    if (!notes.isEmpty())
        v.notes = u"ملاحظات طبية: "_s + notes;
    v.source = textOf(answer, u"source"_s) == u"current-profile"_s
                   ? u"معلومات الملف الحالي، مقدّمة من المريض."_s
                   : u"معلومات محفوظة مع الطلب، مقدّمة من المريض."_s;
    return v;
}

} // namespace selvaro::desk
