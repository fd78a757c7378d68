// The order desk's widget-free rules: which orders the list shows and in what order, what an
// order's detail and a notification card read, the prescription's analysis and the patient's
// medical profile, the viewer's zoom rules and the decoding of outside photos. Records come
// from the network, so every reader is fed the wrong types and shapes too.
#include "rules/image_decode.h"
#include "rules/order_desk_rules.h"
#include "rules/order_format.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

using namespace selvaro;
using namespace selvaro::desk;
using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject order(const QString &id, const QString &status,
                  const QJsonValue &createdAt = u"2026-12-01T08:00:00Z"_s,
                  const QString &patient = u"مريض"_s)
{
    QJsonObject o{
        {u"id"_s, id}, {u"status"_s, status}, {u"schemaVersion"_s, 2}, {u"patientName"_s, patient}};
    if (!createdAt.isUndefined())
        o.insert(u"createdAt"_s, createdAt);
    return o;
}

QStringList ids(const QList<QJsonObject> &orders)
{
    QStringList out;
    for (const QJsonObject &o : orders)
        out.append(o.value(u"id"_s).toString());
    return out;
}

const QList<QJsonObject> &sampleOrders()
{
    static const QList<QJsonObject> orders = {
        order(u"ord-ABC123"_s, u"pending"_s, u"2026-12-01T10:00:00Z"_s, u"Ahmed الزروق"_s),
        order(u"ord-x2"_s, u"completed"_s, u"2026-12-01T09:00:00Z"_s, u"Sara Ben Ali"_s),
        order(u"ord-x3"_s, u"cancelled"_s, u"2026-12-01T08:00:00Z"_s),
        order(u"ord-x4"_s, u"not_found"_s, u"2026-12-01T07:00:00Z"_s),
        order(u"ord-x5"_s, u"ready"_s, QJsonValue(QJsonValue::Undefined)),
        order(u"ord-x6"_s, u"on_hold"_s, u"garbage"_s),
        order(u"ord-x7"_s, u"preparing"_s, u"2026-12-01T11:00:00Z"_s),
    };
    return orders;
}

TEST(OrdersList, SearchFilterAndSort)
{
    struct Case {
        const char *what;
        OrdersQuery query;
        QStringList expected;
    };
    const Case cases[] = {
        {"active, oldest first; no or bad createdAt sorts as 1970",
         {u""_s, OrdersFilter::active, true},
         {u"ord-x5"_s, u"ord-x6"_s, u"ord-ABC123"_s, u"ord-x7"_s}},
        {"newest first puts them last",
         {u""_s, OrdersFilter::active, false},
         {u"ord-x7"_s, u"ord-ABC123"_s, u"ord-x5"_s, u"ord-x6"_s}},
        {"completed keeps no cancelled or not available",
         {u""_s, OrdersFilter::completed, true},
         {u"ord-x2"_s}},
        {"part of an id in another case", {u"abc1"_s, OrdersFilter::all, true}, {u"ord-ABC123"_s}},
        {"part of a Latin name in another case", {u"SARA ben"_s, OrdersFilter::all, true}, {u"ord-x2"_s}},
        {"part of an Arabic name", {u"الزروق"_s, OrdersFilter::all, true}, {u"ord-ABC123"_s}},
        {"nothing matches", {u"zzz"_s, OrdersFilter::all, true}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(visibleOrders(sampleOrders(), c.query)), c.expected) << c.what;
}

// The sort key reads the back end's usual form quickly; it must agree with the general reader.
TEST(OrdersList, SortKeyAgreesWithTheTimestampReader)
{
    const char *const texts[] = {"2026-12-01T08:00:00Z",
                                 "2024-02-29T23:59:59.999Z",
                                 "1970-01-01T00:00:00Z",
                                 "1969-12-31T23:59:59Z",
                                 "2026-12-01T10:00:00+02:00",
                                 "2026-13-01T08:00:00Z",
                                 "2023-02-29T08:00:00Z",
                                 "2026-12-01T24:00:00Z",
                                 "2026-12-01 08:00:00Z",
                                 "2026-12-01T08:00:00.5Z",
                                 "٢٠٢٦-12-01T08:00:00Z",
                                 "garbage",
                                 ""};
    for (const char *text : texts) {
        const QJsonObject o{{u"createdAt"_s, QString::fromUtf8(text)}};
        const auto general = parseTimestamp(o.value(u"createdAt"_s));
        EXPECT_EQ(orderSortKey(o), general ? general->toMSecsSinceEpoch() : 0) << text;
    }
    EXPECT_EQ(orderSortKey(QJsonObject{{u"createdAt"_s, 1700000000}}), 0);
}

TEST(OrdersList, DuplicatesKeepThePlaceOfTheFirstAndTheContentOfTheLast)
{
    const QList<QJsonObject> rows = {order(u"a"_s, u"pending"_s), order(u"b"_s, u"pending"_s),
                                     order(u"a"_s, u"preparing"_s)};
    const auto collapsed = collapseOrders(rows);
    ASSERT_EQ(ids(collapsed), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(collapsed[0].value(u"status"_s).toString(), u"preparing"_s);
    // The counters count the records as loaded.
    const OrderCounts counts = orderCounts(rows);
    EXPECT_EQ(counts.loaded, 3);
    EXPECT_EQ(counts.active, 3);
    // The list and the detail read the newest content.
    EXPECT_EQ(findOrder(rows, u"a"_s)->value(u"status"_s).toString(), u"preparing"_s);
}

TEST(OrdersList, CountersAndSelectionFollowing)
{
    const OrderCounts counts = orderCounts(sampleOrders());
    EXPECT_EQ(counts.active, 4); // pending, ready, on_hold, preparing
    EXPECT_EQ(counts.ready, 1);
    EXPECT_EQ(counts.loaded, 7);
    EXPECT_EQ(loadedOrdersNote(7), u"7 طلبات محمّلة من الخادم"_s);
    // A closed order chosen elsewhere switches "active" to "all"; other cases keep the filter.
    EXPECT_EQ(filterForSelection(sampleOrders(), u"ord-x2"_s, OrdersFilter::active), OrdersFilter::all);
    EXPECT_EQ(filterForSelection(sampleOrders(), u"ord-x7"_s, OrdersFilter::active), OrdersFilter::active);
    EXPECT_EQ(filterForSelection(sampleOrders(), u"missing"_s, OrdersFilter::active), OrdersFilter::active);
    EXPECT_EQ(filterForSelection(sampleOrders(), u"ord-x3"_s, OrdersFilter::completed), OrdersFilter::completed);
    EXPECT_EQ(sortTooltip(true), u"الأقدم أولًا • تغيير إلى الأحدث"_s);
    EXPECT_EQ(sortTooltip(false), u"الأحدث أولًا • تغيير إلى الأقدم"_s);
}

TEST(OrderDetailRules, ActionsByStatus)
{
    using A = OrderAction;
    struct Case {
        QString status;
        int schemaVersion;
        QList<A> expected;
    };
    const Case cases[] = {
        {u"pending"_s, 2, {A::quote, A::cancel}},
        {u"confirmed"_s, 2, {A::quote, A::awaitingApproval, A::cancel}},
        {u"patient_confirmed"_s, 2, {A::startPreparing, A::cancel}},
        {u"preparing"_s, 2, {A::markReady, A::cancel}},
        {u"ready"_s, 2, {A::pickup, A::cancel}},
        {u"completed"_s, 2, {A::printReceipt, A::returnRequest}},
        {u"cancelled"_s, 2, {}},
        {u"not_found"_s, 2, {}},
        {u"on_hold"_s, 2, {}},
        {u"pending"_s, 1, {}}, // legacy: read-only
        {u"ready"_s, 0, {}},
    };
    for (const Case &c : cases) {
        QJsonObject o = order(u"x"_s, c.status);
        if (c.schemaVersion)
            o[u"schemaVersion"_s] = c.schemaVersion;
        else
            o.remove(u"schemaVersion"_s);
        EXPECT_EQ(orderActions(o), c.expected) << qPrintable(c.status) << " v" << c.schemaVersion;
    }
    EXPECT_EQ(advanceStep(A::startPreparing)->status, u"preparing"_s);
    EXPECT_EQ(advanceStep(A::startPreparing)->title, u"بدء التجهيز"_s);
    EXPECT_EQ(advanceStep(A::markReady)->status, u"ready"_s);
    EXPECT_EQ(advanceStep(A::markReady)->message, u"سيصدر الخادم رمز الاستلام للمريض فقط."_s);
    EXPECT_FALSE(advanceStep(A::quote));
}

// Records as the network may send them: every reader falls back, nothing throws.
TEST(OrderDetailRules, BadInputFallsBack)
{
    const QJsonObject o = QJsonDocument::fromJson(R"({
        "id": 42, "status": 7, "schemaVersion": "2", "createdAt": "garbage", "updatedAt": null,
        "isPrescription": "true", "totalPrice": "abc", "notes": {"x": 1},
        "items": [
            {"name": "بانادول", "quantity": 2, "price": "3.5"},
            {"medicineName": "Ventolin", "quantity": null, "price": "abc"},
            {"quantity": "ثلاثة"},
            "not an object",
            {"name": "", "medicineName": "   "}
        ]})")
                              .object();
    const OrderDetailView v = orderDetailView(o);
    EXPECT_EQ(v.patient, u"المريض"_s);
    EXPECT_EQ(v.id, u"42"_s);
    EXPECT_EQ(v.sent, u"أُرسل: غير مسجل"_s);
    EXPECT_TRUE(v.updated.isEmpty()); // null counts as absent
    EXPECT_TRUE(v.pickedUp.isEmpty());
    EXPECT_TRUE(v.legacy); // "2" as text is not the number 2
    EXPECT_FALSE(v.prescription);
    EXPECT_EQ(v.total, u"0.000 د.ل"_s);
    EXPECT_TRUE(v.notes.isEmpty());
    EXPECT_TRUE(v.actions.isEmpty());
    ASSERT_EQ(v.lines.size(), 5);
    const QStringList names{u"بانادول"_s, u"Ventolin"_s, u"صنف يحتاج مراجعة"_s,
                            u"صنف يحتاج مراجعة"_s, u"صنف يحتاج مراجعة"_s};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(v.lines[i].name, names[i]) << i;
    EXPECT_EQ(v.lines[0].quantity, u"× 2"_s);
    EXPECT_EQ(v.lines[0].price, u"3.500 د.ل"_s);
    EXPECT_EQ(v.lines[1].quantity, u"× —"_s);
    EXPECT_EQ(v.lines[1].price, u"0.000 د.ل"_s);

    // items as a text, or missing: no lines at all.
    for (const char *json :
         {R"({"items": "بانادول"})", R"({"items": null})", R"({})", R"({"items": {}})"})
        EXPECT_TRUE(orderDetailView(QJsonDocument::fromJson(json).object()).lines.isEmpty())
            << json;

    // A well-formed current order.
    QJsonObject good = order(u"o1"_s, u"completed"_s, u"2024-03-05T08:07:00Z"_s);
    good[u"updatedAt"_s] = u"2024-03-05T09:00:00Z"_s;
    good[u"completedAt"_s] = u"2024-03-05T10:00:00Z"_s;
    good[u"isPrescription"_s] = true;
    good[u"notes"_s] = u"  اتصل قبل التجهيز "_s;
    const OrderDetailView g = orderDetailView(good);
    EXPECT_EQ(g.sent, u"أُرسل: \u20662024/03/05 10:07\u2069 • ليبيا"_s);
    EXPECT_EQ(g.updated, u"آخر تحديث: \u20662024/03/05 11:00\u2069 • ليبيا"_s);
    EXPECT_EQ(g.pickedUp, u"استلام: \u20662024/03/05 12:00\u2069 • ليبيا"_s);
    EXPECT_TRUE(g.prescription);
    EXPECT_EQ(g.notes, u"اتصل قبل التجهيز"_s);
}

TEST(OrderDetailRules, HugeOrdersStayWhole)
{
    QJsonArray items;
    for (int i = 0; i < 5000; ++i)
        items.append(
            QJsonObject{{u"name"_s, u"صنف %1"_s.arg(i)}, {u"quantity"_s, 1}, {u"price"_s, 1.5}});
    QJsonObject o = order(u"big"_s, u"pending"_s);
    o[u"items"_s] = items;
    o[u"patientName"_s] = QString(100000, u'س');
    const OrderDetailView v = orderDetailView(o);
    EXPECT_EQ(v.lines.size(), 5000);
    EXPECT_EQ(v.patient.size(), 100000);
}

TEST(NotificationCard, ReadsEveryRule)
{
    const QJsonObject loaded =
        order(u"ord-abc123xyz"_s, u"ready"_s, u"2026-12-01T08:00:00Z"_s, u"من الطلب"_s);
    struct Case {
        const char *what;
        const char *json;
        bool withOrder;
        std::function<void(const NotificationCardView &)> check;
    };
    const Case cases[] = {
        {"a loaded order shows its present status and patient",
         R"({"id": "n1", "orderId": " ord-abc123xyz ", "orderStatus": "pending", "type": "new_order"})",
         true,
         [](const NotificationCardView &v) {
             EXPECT_EQ(v.status, u"ready"_s);
             EXPECT_EQ(v.patient, u"من الطلب"_s);
             EXPECT_EQ(v.code, u"#123XYZ"_s);
             EXPECT_TRUE(v.unread);
             EXPECT_TRUE(v.showOpen);
             EXPECT_TRUE(v.showRead);
             EXPECT_EQ(v.title, u"إشعار"_s);
         }},
        {"an order not loaded shows the notification's status",
         R"({"id": "n2", "orderId": "ab12", "orderStatus": "confirmed", "patientName": "سارة", "read": true})",
         false,
         [](const NotificationCardView &v) {
             EXPECT_EQ(v.status, u"confirmed"_s);
             EXPECT_EQ(v.patient, u"سارة"_s);
             EXPECT_EQ(v.code, u"#ab12"_s);
             EXPECT_FALSE(v.unread);
             EXPECT_FALSE(v.showRead);
         }},
        {"an orderId that is a number: no code, no open button",
         R"({"id": "n3", "orderId": 12345678})", false,
         [](const NotificationCardView &v) {
             EXPECT_TRUE(v.code.isEmpty());
             EXPECT_FALSE(v.showOpen);
         }},
        {"cancel and safety types are alarming", R"({"type": "order_cancelled"})", false,
         [](const NotificationCardView &v) { EXPECT_TRUE(v.alarming); }},
        {"safety", R"({"type": "safety_report", "read": "true"})", false,
         [](const NotificationCardView &v) {
             EXPECT_TRUE(v.alarming);
             EXPECT_TRUE(v.unread); // only the literal true counts as read
         }},
        {"eventCount 4 is a tag", R"({"eventCount": 4})", false,
         [](const NotificationCardView &v) { EXPECT_EQ(v.eventCount, 4); }},
        {"eventCount as a text is 1", R"({"eventCount": "4"})", false,
         [](const NotificationCardView &v) { EXPECT_EQ(v.eventCount, 1); }},
        {"eventCount negative or fractional is 1", R"({"eventCount": -3.5})", false,
         [](const NotificationCardView &v) { EXPECT_EQ(v.eventCount, 1); }},
        {"everything of the wrong type",
         R"({"id": [], "title": {}, "body": 5, "createdAt": 17, "type": null, "patientName": false})",
         false,
         [](const NotificationCardView &v) {
             EXPECT_EQ(v.title, u"إشعار"_s);
             EXPECT_EQ(v.body, u"5"_s);
             EXPECT_EQ(v.date, u"غير مسجل"_s);
             EXPECT_FALSE(v.alarming);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.check(notificationCardView(QJsonDocument::fromJson(c.json).object(),
                                     c.withOrder ? &loaded : nullptr));
    }
    EXPECT_EQ(notificationsHeaderCount(0),
              u"0 غير مقروءة • تُعرض أحدث حالة لكل طلب تلقائيًا دون تكرار."_s);
}

TEST(PrescriptionRules, Analysis)
{
    const std::pair<QString, QString> labels[] = {
        {u"readable"_s, u"مقروءة"_s},       {u"needs_review"_s, u"تحتاج مراجعة"_s},
        {u"unreadable"_s, u"غير مقروءة"_s}, {u"not_medical"_s, u"ليست وصفة طبية"_s},
        {u"other"_s, u"تحتاج مراجعة"_s},    {u""_s, u"تحتاج مراجعة"_s}};
    for (const auto &[status, label] : labels)
        EXPECT_EQ(analysisStatusLabel(status), label) << qPrintable(status);

    const auto analysis = prescriptionAnalysisView(QJsonDocument::fromJson(R"({"prescriptionAi": {
        "status": "not_medical",
        "items": [{"name": "Augmentin", "strength": "1 g", "dosage": "", "note": "بعد الأكل"}, "x", 3,
                  {"name": ""}],
        "text": "  صورة فاتورة ",
        "reviewItems": ["الجرعة", 7, null, ""]}})")
                                                       .object());
    EXPECT_TRUE(analysis.present);
    EXPECT_EQ(analysis.heading, u"التحليل الذي أرسله المريض • ليست وصفة طبية"_s);
    EXPECT_EQ(analysis.items,
              QStringList{u"\u2068Augmentin\u2069 • \u20681 g\u2069 • \u2068بعد الأكل\u2069"_s});
    EXPECT_EQ(analysis.text, u"صورة فاتورة"_s);
    EXPECT_EQ(analysis.reviewItems, (QStringList{u"يحتاج مراجعة: الجرعة"_s, u"يحتاج مراجعة: 7"_s}));

    for (const char *json : {R"({})", R"({"prescriptionAi": null})",
                             R"({"prescriptionAi": "readable"})", R"({"prescriptionAi": []})"})
        EXPECT_FALSE(prescriptionAnalysisView(QJsonDocument::fromJson(json).object()).present)
            << json;
    // An analysis with items of the wrong type still reads.
    const auto odd = prescriptionAnalysisView(
        QJsonDocument::fromJson(R"({"prescriptionAi": {"items": "x", "reviewItems": {}}})")
            .object());
    EXPECT_TRUE(odd.present);
    EXPECT_EQ(odd.heading, u"التحليل الذي أرسله المريض • تحتاج مراجعة"_s);
    EXPECT_TRUE(odd.items.isEmpty());
}

TEST(PrescriptionRules, Zoom)
{
    EXPECT_FALSE(canZoomOut(0.5));
    EXPECT_TRUE(canZoomOut(0.6));
    EXPECT_FALSE(canZoomIn(8.0));
    EXPECT_TRUE(canZoomIn(7.8));
    EXPECT_DOUBLE_EQ(clampZoom(7.8 + 0.5), 8.0);
    EXPECT_DOUBLE_EQ(clampZoom(0.1), 0.5);
    EXPECT_DOUBLE_EQ(clampZoom(std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_DOUBLE_EQ(doubleTapZoom(1.5), 1.0);
    EXPECT_DOUBLE_EQ(doubleTapZoom(1.0), 2.5);
    EXPECT_FALSE(followedScale(3.0, 3.004));
    EXPECT_DOUBLE_EQ(*followedScale(3.0, 3.2), 3.2);
    EXPECT_DOUBLE_EQ(*followedScale(3.0, 20.0), 8.0);
    EXPECT_EQ(zoomPercent(3.2), u"320%"_s);
    EXPECT_EQ(zoomPercent(1.0), u"100%"_s);
    const std::pair<QSize, QSize> dialogs[] = {
        {{1000, 600}, {900, 528}}, {{2000, 1200}, {1200, 860}}, {{600, 400}, {640, 480}}};
    for (const auto &[window, dialog] : dialogs)
        EXPECT_EQ(prescriptionDialogSize(window), dialog)
            << window.width() << "x" << window.height();
}

TEST(MedicalProfile, FallbacksAndSources)
{
    struct Case {
        const char *json;
        MedicalProfileView expected;
    };
    const Case cases[] = {
        {R"({"gender": "أنثى", "birthYear": 1986.7, "chronicDiseases": [5, "السكري", "الربو"],
             "allergies": ["البنسلين"], "otherDiseases": "حامل", "source": "current-profile"})",
         {u"الجنس: أنثى"_s, u"العمر: نحو 40 سنةً"_s, u"الأمراض المزمنة: السكري، الربو"_s,
          u"الحساسية: البنسلين"_s, u"ملاحظات طبية: حامل"_s,
          u"معلومات الملف الحالي، مقدّمة من المريض."_s, true}},
        {R"({"gender": null, "birthYear": "1990", "chronicDiseases": "السكري", "allergies": [null, {}],
             "otherDiseases": "", "source": "order-snapshot"})",
         {u"الجنس: غير مسجل"_s, u"العمر: غير مسجل"_s, u"الأمراض المزمنة: لا توجد معلومات مسجلة"_s,
          u"الحساسية: غير مسجلة"_s, u""_s, u"معلومات محفوظة مع الطلب، مقدّمة من المريض."_s, false}},
        {R"({"birthYear": 1e300})",
         {u"الجنس: غير مسجل"_s, u"العمر: غير مسجل"_s, u"الأمراض المزمنة: لا توجد معلومات مسجلة"_s,
          u"الحساسية: غير مسجلة"_s, u""_s, u"معلومات محفوظة مع الطلب، مقدّمة من المريض."_s, false}},
    };
    for (const Case &c : cases) {
        const MedicalProfileView v =
            medicalProfileView(QJsonDocument::fromJson(c.json).object(), 2026);
        EXPECT_EQ(v.gender, c.expected.gender) << c.json;
        EXPECT_EQ(v.age, c.expected.age) << c.json;
        EXPECT_EQ(v.chronic, c.expected.chronic) << c.json;
        EXPECT_EQ(v.allergies, c.expected.allergies) << c.json;
        EXPECT_EQ(v.notes, c.expected.notes) << c.json;
        EXPECT_EQ(v.source, c.expected.source) << c.json;
        EXPECT_EQ(v.ageIsEstimate, c.expected.ageIsEstimate) << c.json;
    }
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A BMP header that claims the given size, followed by no pixels at all.
QByteArray bmpHeaderClaiming(qint32 width, qint32 height)
{
    QByteArray b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    qToLittleEndian<quint32>(54 + 3 * quint32(width) * quint32(height), b.data() + 2);
    qToLittleEndian<quint32>(54, b.data() + 10);
    qToLittleEndian<quint32>(40, b.data() + 14);
    qToLittleEndian<qint32>(width, b.data() + 18);
    qToLittleEndian<qint32>(height, b.data() + 22);
    qToLittleEndian<quint16>(1, b.data() + 26);
    qToLittleEndian<quint16>(24, b.data() + 28);
    return b;
}

quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG signature and a valid header chunk claiming the given size, and nothing after it.
QByteArray pngHeaderClaiming(quint32 width, quint32 height)
{
    QByteArray chunk("IHDR");
    chunk.append(13, '\0');
    qToBigEndian<quint32>(width, chunk.data() + 4);
    qToBigEndian<quint32>(height, chunk.data() + 8);
    chunk[12] = 8; // bit depth
    chunk[13] = 2; // RGB
    const auto framed = [](const QByteArray &typeAndData) -> QByteArray {
        QByteArray length(4, '\0');
        qToBigEndian<quint32>(quint32(typeAndData.size() - 4), length.data());
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(crc32Of(typeAndData), crc.data());
        return length + typeAndData + crc;
    };
    // A few bytes of pixel data, so the header reads as complete.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + framed(chunk) +
           framed(QByteArray("IDAT\x78\x9c", 6));
}

TEST(ImageDecode, RefusesWhatIsNotASafeImage)
{
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QByteArray png = encoded(picture, "PNG");
    const QByteArray jpeg = encoded(picture, "JPG");
    struct Case {
        const char *what;
        QByteArray bytes;
        QString error;
    };
    const Case cases[] = {
        {"a PNG", png, {}},
        {"a JPEG", jpeg, {}},
        {"empty", QByteArray(), unreadableImageText()},
        {"not an image", QByteArray("%PDF-1.7 this is a document"), unreadableImageText()},
        {"a truncated PNG", png.left(png.size() / 3), unreadableImageText()},
        {"only the PNG signature", png.left(8), unreadableImageText()},
        {"a header claiming 100,000 x 100,000", pngHeaderClaiming(100000, 100000),
         oversizedImageText()},
        {"a header claiming just over the bound", bmpHeaderClaiming(4001, 4000),
         oversizedImageText()},
    };
    for (const Case &c : cases) {
        const DecodedImage d = decodeImage(c.bytes);
        EXPECT_EQ(d.error, c.error) << c.what;
        EXPECT_EQ(d.ok(), c.error.isEmpty()) << c.what;
    }
    EXPECT_EQ(decodeImage(png).size(), QSize(640, 480));
    EXPECT_EQ(imageHeaderSize(pngHeaderClaiming(100000, 100000)), QSize(100000, 100000));
}

TEST(ImageDecode, ScaledDecodingKeepsTheBound)
{
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QByteArray png = encoded(picture, "PNG");
    const auto halved = [](QSize stored) { return stored / 2; };
    struct Case {
        const char *what;
        QByteArray bytes;
        QSize decoded; // invalid: refused
    };
    const Case cases[] = {
        {"a PNG, halved", png, QSize(320, 240)},
        {"empty", QByteArray(), QSize()},
        {"not an image", QByteArray("GIF87a but nothing else"), QSize()},
        {"a header claiming 100,000 x 100,000", pngHeaderClaiming(100000, 100000), QSize()},
        {"a header claiming just over the bound", bmpHeaderClaiming(4001, 4000), QSize()},
    };
    for (const Case &c : cases) {
        const QImage image = decodeScaled(c.bytes, halved);
        EXPECT_EQ(image.isNull() ? QSize() : image.size(), c.decoded) << c.what;
    }
    // The size asked for is the one decoded; the header's own size is what it is handed.
    QSize seen;
    EXPECT_EQ(decodeScaled(png, [&seen](QSize stored) { seen = stored; return stored; }).size(),
              QSize(640, 480));
    EXPECT_EQ(seen, QSize(640, 480));
}

TEST(ImageDecode, LargePhotosGetSmallerLevels)
{
    QImage picture(4000, 3000, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const DecodedImage d = decodeImage(encoded(picture, "JPG"));
    ASSERT_TRUE(d.ok());
    ASSERT_GE(d.levels.size(), 2);
    EXPECT_EQ(d.levels[0].size(), QSize(4000, 3000));
    EXPECT_EQ(d.levels[1].size(), QSize(2000, 1500));
    EXPECT_LE(std::max(d.levels.last().width(), d.levels.last().height()), 1600);
}

} // namespace
