#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The widget-free rules of the order desk's screens: which orders the list shows and in what
// order, what the detail of one order reads and which actions it offers, what a notification
// card says, what the prescription's analysis and the patient's medical profile read, and the
// zoom rules of the prescription viewer. Every reader takes records as the back end sent them
// and applies its fallback, so no key, type or size of input can break a screen.
namespace selvaro::desk {

// ---- orders list ----

// The orders the list shows by status: those still open, the completed ones, or all.
enum class OrdersFilter { active, completed, all };

struct OrdersQuery {
    QString query;
    OrdersFilter filter = OrdersFilter::active;
    bool oldestFirst = true;
};

// One entry per "id" (compared as text): the place of the first record, the content of the last.
QList<QJsonObject> collapseOrders(const QList<QJsonObject> &orders);
bool passesStatusFilter(const QJsonObject &order, OrdersFilter filter);
// createdAt in milliseconds since 1970; a missing or unparseable value counts as 0.
qint64 orderSortKey(const QJsonObject &order);
// The lower-cased text the search looks in: patientName, a blank, id.
QString orderSearchText(const QJsonObject &order);

// The orders once collapsed, with what filtering and sorting need computed once, so a
// keystroke in the search costs only a scan and a sort of prepared keys.
class PreparedOrders
{
public:
    PreparedOrders() = default;
    // found: orders a search on the server brought in; while a query is typed they are listed
    // whatever the status filter, as the pharmacist searched for them.
    explicit PreparedOrders(const QList<QJsonObject> &orders, const QSet<QString> &found = {});
    // Collapsed, filtered and sorted as the query says.
    QList<QJsonObject> select(const OrdersQuery &query) const;
    // Whether any order, of any status, matches the search text.
    bool anyMatches(const QString &query) const;
    const QList<QJsonObject> &source() const { return m_source; }
    const QSet<QString> &found() const { return m_found; }

private:
    struct Entry {
        QJsonObject order;
        QString searchText;
        qint64 sortKey;
        bool closed;
        bool completed;
        bool found;
    };
    QList<QJsonObject> m_source;
    QSet<QString> m_found;
    std::vector<Entry> m_entries;
};

// collapse, filter and sort in one call (what PreparedOrders(orders).select(query) gives).
QList<QJsonObject> visibleOrders(const QList<QJsonObject> &orders, const OrdersQuery &query);

// The three counters, over the whole loaded list before collapsing or searching.
struct OrderCounts {
    int active = 0;
    int ready = 0;
    int loaded = 0;
};
OrderCounts orderCounts(const QList<QJsonObject> &orders);
// "70 طلبًا محمّلًا من الخادم"
QString loadedOrdersNote(int loaded);
QString sortTooltip(bool oldestFirst);
// The mark of an order that a search on the server brought in.
QString foundOnServerNote();
QString searchingServerNote();
// After a search on the server: how many orders it found.
QString serverSearchNote(int found);
// The filter after following an outside selection: a closed order that the active filter
// would hide switches it to all.
OrdersFilter filterForSelection(const QList<QJsonObject> &orders, const QString &selectedId,
                                OrdersFilter filter);
// The loaded order with this id, if any.
std::optional<QJsonObject> findOrder(const QList<QJsonObject> &orders, const QString &id);

// ---- order detail ----

// What an order's detail offers, in the order the buttons stand. This table is the one place
// that says which status offers what.
enum class OrderAction {
    quote, // "مراجعة الأصناف وإرسال السعر للمريض": quote dialog
    awaitingApproval, // the note under the quote button of a "confirmed" order
    startPreparing,   // confirmation, then "advance" to "preparing"
    markReady,        // confirmation, then "advance" to "ready"
    pickup,           // pickup dialog
    printReceipt,     // A4 receipt
    returnRequest,    // return dialog
    cancel,           // cancel dialog
};
// Nothing for a legacy order.
QList<OrderAction> orderActions(const QJsonObject &order);

// The confirmation of a simple advance and what it sends.
struct AdvanceStep {
    QString title;
    QString message;
    QString status;
};
std::optional<AdvanceStep> advanceStep(OrderAction action);

struct OrderLineView {
    QString name;
    QString quantity; // "× 2"
    QString price;    // money of the unit price
};

struct OrderDetailView {
    QString patient;
    QString id;
    QString sent;     // "أُرسل: …"
    QString updated;  // "آخر تحديث: …", empty without updatedAt
    QString pickedUp; // "استلام: …", empty without completedAt
    QString status;
    bool legacy = true;
    bool prescription = false; // a current order whose isPrescription is the literal true
    QList<OrderLineView> lines;
    QString total;
    QString notes;
    QList<OrderAction> actions;
};
OrderDetailView orderDetailView(const QJsonObject &order);
QString patientNameOf(const QJsonObject &record);

// ---- notifications ----

// orderId when it is a text, trimmed; otherwise empty.
QString notificationOrderId(const QJsonObject &notification);

struct NotificationCardView {
    QString id;
    bool unread = true;
    bool alarming = false;
    QString orderId;
    QString title;
    QString patient;
    QString code;       // short order code, empty without an order id
    QString status;     // the loaded order's present status, else orderStatus
    int eventCount = 1; // a tag when above 1
    QString body;
    QString date;
    bool showOpen = false;
    bool showRead = false;
};
// order: the loaded order the notification names, when there is one.
NotificationCardView notificationCardView(const QJsonObject &notification,
                                          const QJsonObject *order);
QString notificationsHeaderCount(int unread);

// ---- prescription ----

QString analysisStatusLabel(const QString &status);

struct PrescriptionAnalysisView {
    bool present = false; // prescriptionAi is an object
    QString heading;      // "التحليل الذي أرسله المريض • مقروءة"
    QStringList items;    // name • strength • dosage • note
    QString text;
    QStringList reviewItems; // "يحتاج مراجعة: …"
};
PrescriptionAnalysisView prescriptionAnalysisView(const QJsonObject &order);

// The viewer's zoom rules.
inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 8.0;
double clampZoom(double factor);
bool canZoomOut(double scale);
bool canZoomIn(double scale);
double doubleTapZoom(double scale);
// The scale to store after the view's transformation changed, or none when the change is
// too small to show.
std::optional<double> followedScale(double stored, double transformationScale);
QString zoomPercent(double scale);
// The zoom dialog for a window of this size.
QSize prescriptionDialogSize(QSize window);

// ---- patient medical profile ----

struct MedicalProfileView {
    QString gender;    // "الجنس: …"
    QString age;       // "العمر: …"
    QString chronic;   // "الأمراض المزمنة: …"
    QString allergies; // "الحساسية: …"
    QString notes;     // "ملاحظات طبية: …", empty without otherDiseases
    QString source;
    bool ageIsEstimate = false;
};
MedicalProfileView medicalProfileView(const QJsonObject &answer, int currentYear);

} // namespace selvaro::desk
