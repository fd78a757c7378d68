/*
 * Lists the workspace's loaded orders with a search box above them, and hands a clicked order back
 * to the workspace as its selection. Records travel from the workspace through sync() into
 * OrdersListModel, then through a filter proxy to the view, where OrderRowDelegate paints them. A
 * click does not touch the model: the highlight is copied from the workspace by sync(), which the
 * ordersChanged and liveChanged signals run. A timer repaints the rows in between, because the
 * ages are worked out while painting and not stored.
 */
#include "desk/orders_overview.h"

#include "common/clock.h"
#include "common/json_fields.h"
#include "common/timings.h"
#include "rules/order_format.h"
#include "ui/presentation.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;

namespace {

// Fixed colours for the tone win when the current light or dark mode has them; otherwise
// ErrorContainer takes the theme's error pair and the remaining tones the primary pair.
// badgeText() makes the same choice step by step, so change both together or text and background
// stop matching.
QColor badgeBackground(const QString &status, const ui::ThemeColors &t)
{
    const BadgeTone tone = statusTone(status);
    if (auto fixed = fixedBadgeColours(tone, t.dark))
        return QColor::fromRgb(fixed->background);
    return tone == BadgeTone::ErrorContainer ? t.errorContainer : t.primaryContainer;
}

QColor badgeText(const QString &status, const ui::ThemeColors &t)
{
    const BadgeTone tone = statusTone(status);
    if (auto fixed = fixedBadgeColours(tone, t.dark))
        return QColor::fromRgb(fixed->text);
    return tone == BadgeTone::ErrorContainer ? t.onErrorContainer : t.onPrimaryContainer;
}

} // namespace

OrdersListModel::OrdersListModel(const Clock &clock, QObject *parent)
    : ui::RecordListModel(parent), m_clock(clock)
{
}

void OrdersListModel::setSelectedId(const QString &id)
{
    if (id == m_selectedId)
        return;
    m_selectedId = id;
    // The signal spans first to last row, since the row losing the highlight and the one gaining
    // it must both repaint and their positions are not tracked. With 3 records that is rows 0 to
    // 2; with none there is no valid range to announce.
    if (!records().isEmpty())
        Q_EMIT dataChanged(index(0), index(int(records().size()) - 1));
}

QVariant OrdersListModel::data(const QModelIndex &index, int role) const
{
    const QJsonObject *record = recordAt(index);
    if (!record)
        return {};
    const QJsonObject &order = *record;
    switch (role) {
    case OrderRole:
        return QVariant::fromValue(order);
    case IdRole:
        return stringOf(order, u"id"_s);
    case SearchTextRole:
        // Name and id share one string so that a single filter role finds an order by either of
        // them.
        return QString(stringOf(order, u"patientName"_s) + u' ' + stringOf(order, u"id"_s));
    case Qt::DisplayRole:
        return stringOf(order, u"patientName"_s);
    case Qt::AccessibleTextRole:
        return QString(stringOf(order, u"patientName"_s) + u" • "_s + statusLabel(statusOf(order)));
    default:
        return {};
    }
}

QSize OrderRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The fixed height has to hold what paint() places at fixed offsets: the lowest box, the age,
    // starts at 40 and is 18 high, so it ends at 58 of the 68.
    return {option.rect.width(), 68};
}

void OrderRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const auto &theme = ui::currentTheme();
    const QJsonObject order = index.data(OrdersListModel::OrderRole).value<QJsonObject>();
    // The view shows the filter proxy, so the model behind it has to be fetched for the clock and
    // the selected id. With a different model the pointer is null: no row is highlighted and ages
    // use the system clock.
    const auto *model = qobject_cast<const OrdersListModel *>(
        qobject_cast<const QSortFilterProxyModel *>(index.model())
            ? static_cast<const QSortFilterProxyModel *>(index.model())->sourceModel()
            : index.model());
    const QString id = stringOf(order, u"id"_s);
    // The empty check keeps an order without an id from looking selected while nothing is
    // selected.
    const bool selected = model && !id.isEmpty() && model->selectedId() == id;
    const ui::RowLayout layout(option);
    const QRect r = layout.row;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected)
        painter->fillRect(r, theme.primaryContainer);
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, theme.surfaceContainer);
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), theme.outlineVariant);

    const auto place = [&layout](QRect box) { return layout.place(box); };

    const QString status = statusOf(order);
    const QString label = statusLabel(status);
    QFont small = option.font;
    small.setPixelSize(12);
    small.setBold(true);
    // The label is centred, so the extra 20 becomes 10 on either side: a label 50 wide gives a
    // pill of 70. The radius of 11 below is half the pill's height, which rounds the ends fully.
    const int badgeWidth = QFontMetrics(small).horizontalAdvance(label) + 20;
    const QRect badge = place(QRect(r.right() - 16 - badgeWidth, r.top() + 14, badgeWidth, 22));
    QPainterPath pill;
    pill.addRoundedRect(badge, 11, 11);
    painter->fillPath(pill, badgeBackground(status, theme));
    painter->setFont(small);
    painter->setPen(badgeText(status, theme));
    painter->drawText(badge, Qt::AlignCenter, label);

    const Qt::Alignment start = layout.start;
    const Qt::Alignment end = layout.end;

    const QString age = orderElapsed(order, model ? model->clock().now() : QDateTime::currentDateTimeUtc());
    QFont ageFont = option.font;
    ageFont.setPixelSize(12);
    ageFont.setWeight(QFont::DemiBold);
    painter->setFont(ageFont);
    painter->setPen(theme.primary);
    const int ageWidth = QFontMetrics(ageFont).horizontalAdvance(age) + 4;
    const QRect ageBox = place(QRect(r.right() - 16 - ageWidth, r.top() + 40, ageWidth, 18));
    painter->drawText(ageBox, end, age);

    // Name and total stop 16 short of the wider of badge and age. With the row from 0 to 399, a
    // badge of 70 and an age of 60, that is 399 - 16 - 70 - 16 = 297, and the name box is 281
    // wide.
    const int textRight = r.right() - 16 - std::max(badgeWidth, ageWidth) - 16;
    QFont name = option.font;
    name.setPixelSize(15);
    name.setBold(true);
    painter->setFont(name);
    painter->setPen(selected ? theme.onPrimaryContainer : theme.onSurface);
    // Trimming first makes a name of blanks count as missing, so it gets the placeholder too.
    QString patient = stringOf(order, u"patientName"_s).trimmed();
    if (patient.isEmpty())
        patient = u"المريض"_s;
    const QRect nameBox = place(QRect(r.left() + 16, r.top() + 12, textRight - r.left() - 16, 24));
    painter->drawText(nameBox, start, QFontMetrics(name).elidedText(patient, Qt::ElideRight, nameBox.width()));

    QFont meta = option.font;
    meta.setPixelSize(13);
    painter->setFont(meta);
    painter->setPen(theme.onSurfaceVariant);
    // Order codes read left to right in every layout: isolated from the Arabic around them.
    const QString line = money(order.value(u"totalPrice"_s)) + u"  •  "_s + QChar(0x2066)
        + notificationOrderCode(id) + QChar(0x2069);
    const QRect metaBox = place(QRect(r.left() + 16, r.top() + 38, textRight - r.left() - 16, 20));
    painter->drawText(metaBox, start, line);
    painter->restore();
}

OrdersOverview::OrdersOverview(workspace::PharmacyWorkspace &workspace, const Timings &timings,
                               const Clock &clock, QWidget *parent)
    : QWidget(parent), m_workspace(workspace)
{
    setObjectName(u"ordersOverview"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *top = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"sectionSearch"_s);
    m_search->setPlaceholderText(u"بحث باسم المريض أو رقم الطلب • Ctrl+K"_s);
    m_search->setAccessibleName(u"بحث في الطلبات"_s);
    m_search->setClearButtonEnabled(true);
    top->addWidget(m_search, 1);
    m_count = ui::makeLabel({}, u"chip"_s, this);
    m_count->setObjectName(u"ordersCount"_s);
    top->addWidget(m_count, 0, Qt::AlignVCenter);
    column->addLayout(top);

    m_model = new OrdersListModel(clock, this);
    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_model);
    m_filter->setFilterRole(OrdersListModel::SearchTextRole);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // The typed text is matched literally, so a dot or bracket is no pattern, and surrounding
    // blanks are dropped. An empty box lets all rows through.
    connect(m_search, &QLineEdit::textChanged, m_filter,
            [this](const QString &text) { m_filter->setFilterFixedString(digits(text).trimmed()); });

    m_list = new QListView(this);
    m_list->setObjectName(u"ordersList"_s);
    m_list->setModel(m_filter);
    m_list->setItemDelegate(new OrderRowDelegate(m_list));
    ui::setUpRecordList(m_list);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        // The index belongs to the proxy, which forwards the role to the source row, so the id is
        // right without mapping the index back.
        m_workspace.selectOrder(index.data(OrdersListModel::IdRole).toString());
    });

    // sync() picks these pages by number: 0 list, 1 skeleton, 2 empty panel. Keep the order of the
    // addWidget() calls.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_list);
    m_stack->addWidget(new ui::ListSkeleton(6, true, this));
    m_stack->addWidget(new ui::EmptyPanel(u"لا توجد طلبات بعد."_s, ui::icons::inbox, this));
    column->addWidget(ui::panel(m_stack, this), 1);

    // Ages move on even without a workspace change.
    auto *tick = new QTimer(this);
    tick->setInterval(timings.orderAgeRefresh);
    connect(tick, &QTimer::timeout, m_list->viewport(), qOverload<>(&QWidget::update));
    tick->start();

    connect(&m_workspace, &workspace::PharmacyWorkspace::ordersChanged, this, &OrdersOverview::sync);
    connect(&m_workspace, &workspace::PharmacyWorkspace::liveChanged, this, &OrdersOverview::sync);
    sync();
}

void OrdersOverview::sync()
{
    m_model->setOrders(m_workspace.orders());
    m_model->setSelectedId(m_workspace.selectedOrderId());
    const int count = int(m_workspace.orders().size());
    m_count->setText(QString::number(count) + u" طلب"_s);
    // The count is of loaded orders, not of search matches, so a search without hits still shows
    // the list page, only blank. Without orders the skeleton stays until lastFullLoad() is set,
    // then the empty panel replaces it.
    if (count > 0)
        m_stack->setCurrentIndex(0);
    else
        m_stack->setCurrentIndex(m_workspace.lastFullLoad() ? 2 : 1);
}

} // namespace selvaro::desk
