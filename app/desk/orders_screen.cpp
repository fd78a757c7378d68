#include "desk/orders_screen.h"

#include "common/clock.h"
#include "common/json_fields.h"
#include "common/timings.h"
#include "desk/desk_paint.h"
#include "desk/order_detail.h"
#include "platform/services.h"
#include "rules/order_format.h"
#include "ui/builders.h"
#include "ui/empty_panel.h"
#include "ui/icons.h"
#include "ui/list_skeleton.h"
#include "ui/record_list.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;
using workspace::ConnectionPhase;
using workspace::PharmacyWorkspace;

namespace {

// One counter above the list: icon, label, number; the highlighted one in primary tones.
class MetricPill final : public QWidget
{
public:
    MetricPill(icons::Glyph glyph, QString label, bool highlighted, QWidget *parent)
        : QWidget(parent), m_glyph(glyph), m_label(std::move(label)), m_highlighted(highlighted)
    {
        setAccessibleName(m_label);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setCount(int count)
    {
        m_count = count;
        setAccessibleDescription(QString::number(count));
        updateGeometry();
        update();
    }
    int count() const { return m_count; }
    QSize sizeHint() const override
    {
        QFont number = font();
        number.setPointSize(13);
        number.setBold(true);
        const int w = 12 + 16 + 6 + fontMetrics().horizontalAdvance(m_label + u": "_s) +
                      QFontMetrics(number).horizontalAdvance(QString::number(m_count)) + 14;
        return {w, 36};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = ui::currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(m_highlighted ? withAlpha(t.primary, 0.30) : t.outlineVariant, 1));
        p.setBrush(m_highlighted ? withAlpha(t.primaryContainer, 0.72) : t.surface);
        p.drawRoundedRect(box, 18, 18);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QRect area = rect().adjusted(12, 0, -14, 0);
        const QRect iconBox = rtl ? QRect(area.right() - 16, area.center().y() - 8, 16, 16)
                                  : QRect(area.left(), area.center().y() - 8, 16, 16);
        p.setFont(icons::font(16));
        p.setPen(m_highlighted ? t.primary : t.onSurfaceVariant);
        p.drawText(iconBox, Qt::AlignCenter, icons::text(m_glyph));
        area = rtl ? area.adjusted(0, 0, -22, 0) : area.adjusted(22, 0, 0, 0);
        p.setFont(font());
        p.setPen(t.onSurfaceVariant);
        const QString label = m_label + u": "_s;
        const int labelWidth = fontMetrics().horizontalAdvance(label);
        const QRect labelBox =
            rtl ? QRect(area.right() - labelWidth, area.top(), labelWidth, area.height())
                : QRect(area.left(), area.top(), labelWidth, area.height());
        p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignHCenter, label);
        QFont number = font();
        number.setPointSize(13);
        number.setBold(true);
        p.setFont(number);
        p.setPen(m_highlighted ? t.primary : t.onSurface);
        const QRect numberBox =
            rtl ? QRect(area.left(), area.top(), area.width() - labelWidth, area.height())
                : QRect(area.left() + labelWidth, area.top(), area.width() - labelWidth,
                        area.height());
        p.drawText(numberBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   QString::number(m_count));
    }

private:
    icons::Glyph m_glyph;
    QString m_label;
    bool m_highlighted;
    int m_count = 0;
};

} // namespace

// ---- model ----

OrdersListModel::OrdersListModel(const Clock &clock, QObject *parent)
    : ui::RecordListModel(parent), m_clock(clock)
{}

void OrdersListModel::setSelectedId(const QString &id)
{
    if (id == m_selectedId)
        return;
    m_selectedId = id;
    if (!records().isEmpty())
        Q_EMIT dataChanged(index(0), index(int(records().size()) - 1));
}

QVariant OrdersListModel::recordData(const QJsonObject &order, int role) const
{
    switch (role) {
    case IdRole:
        return textOf(order, u"id"_s);
    case FoundRole:
        return !m_found.isEmpty() && m_found.contains(textOf(order, u"id"_s));
    case Qt::DisplayRole:
        return patientNameOf(order);
    case Qt::AccessibleTextRole: {
        QString text = patientNameOf(order) + u" • "_s + statusLabel(statusOf(order)) + u" • "_s +
                       money(order.value(u"totalPrice"_s));
        if (recordData(order, FoundRole).toBool())
            text += u" • "_s + foundOnServerNote();
        return text;
    }
    default:
        return {};
    }
}

// ---- delegate ----

QSize OrderRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), 68};
}

void OrderRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const auto &theme = ui::currentTheme();
    const auto *model = qobject_cast<const OrdersListModel *>(index.model());
    const QJsonObject *order = nullptr;
    QJsonObject holder;
    holder = index.data(OrdersListModel::OrderRole).value<QJsonObject>();
    order = &holder;
    const QString id = textOf(*order, u"id"_s);
    const bool selected = model && !id.isEmpty() && model->selectedId() == id;
    const ui::RowLayout layout(option);
    const QRect r = layout.row;
    const auto place = [&layout](QRect box) { return layout.place(box); };

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected)
        painter->fillRect(r, withAlpha(theme.primaryContainer, 0.70));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, theme.surfaceContainer);
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), theme.outlineVariant);

    // The total at the end of the row.
    QFont totalFont = option.font;
    totalFont.setPixelSize(15);
    totalFont.setBold(true);
    const QString total = money(order->value(u"totalPrice"_s));
    const int totalWidth = QFontMetrics(totalFont).horizontalAdvance(total) + 8;
    painter->setFont(totalFont);
    painter->setPen(theme.primary);
    painter->drawText(place(QRect(r.right() - 16 - totalWidth, r.top(), totalWidth, r.height())),
                      Qt::AlignVCenter | layout.end, total);
    const int textRight = r.right() - 16 - totalWidth - 12;

    // The patient.
    QFont name = option.font;
    name.setPixelSize(15);
    name.setBold(true);
    painter->setFont(name);
    painter->setPen(theme.onSurface);
    const QRect nameBox = place(QRect(r.left() + 16, r.top() + 10, textRight - r.left() - 16, 24));
    painter->drawText(
        nameBox, Qt::AlignVCenter | layout.start,
        QFontMetrics(name).elidedText(patientNameOf(*order), Qt::ElideRight, nameBox.width()));

    // Status badge, age, id, legacy note.
    int x = r.left() + 16;
    const int y = r.top() + 38;
    const QString status = statusOf(*order);
    const QString label = statusLabel(status);
    QFont small = option.font;
    small.setPixelSize(12);
    small.setBold(true);
    const int badgeWidth = QFontMetrics(small).horizontalAdvance(label) + 16;
    const QRect badge = place(QRect(x, y, badgeWidth, 20));
    QPainterPath pill;
    pill.addRoundedRect(badge, 10, 10);
    painter->fillPath(pill, badgeBackground(status));
    painter->setFont(small);
    painter->setPen(badgeText(status));
    painter->drawText(badge, Qt::AlignCenter, label);
    x += badgeWidth + 8;

    const QString age =
        orderElapsed(*order, (model ? model->clock() : SystemClock::instance()).now());
    QFont ageFont = option.font;
    ageFont.setPixelSize(12);
    ageFont.setWeight(QFont::DemiBold);
    const int ageWidth = QFontMetrics(ageFont).horizontalAdvance(age) + 4;
    painter->setFont(ageFont);
    painter->setPen(theme.primary);
    painter->drawText(place(QRect(x, y, ageWidth, 20)), Qt::AlignVCenter | layout.start, age);
    x += ageWidth + 8;

    QFont meta = option.font;
    meta.setPixelSize(11);
    painter->setFont(meta);
    painter->setPen(theme.onSurfaceVariant);
    QString rest = leftToRight(id);
    if (isLegacyOrder(*order))
        rest += u"  •  طلب سابق • للقراءة فقط"_s;
    // The mark of a found order comes first, where a narrow row does not cut it away.
    if (index.data(OrdersListModel::FoundRole).toBool())
        rest = foundOnServerNote() + u"  •  "_s + rest;
    if (x < textRight) {
        const QRect restBox = place(QRect(x, y, textRight - x, 20));
        painter->drawText(restBox, Qt::AlignVCenter | layout.start,
                          QFontMetrics(meta).elidedText(rest, Qt::ElideRight, restBox.width()));
    }
    painter->restore();
}

// ---- screen ----

OrdersScreen::OrdersScreen(PharmacyWorkspace &workspace, const platform::Services &services,
                           QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_services(services)
    , m_selectedId(workspace.selectedOrderId())
{
    setObjectName(u"ordersScreen"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // 1. Search, sort, filter.
    auto *top = new QHBoxLayout;
    m_search = ui::makeSectionSearch(u"بحث في الطلبات المحمّلة • اسم المريض أو رقم الطلب"_s,
                                     u"بحث في الطلبات المحمّلة"_s, this);
    QAction *searchIcon =
        m_search->addAction(icons::icon(icons::search, ui::currentTheme().onSurfaceVariant, 18),
                            QLineEdit::LeadingPosition);
    searchIcon->setText(u"بحث"_s);
    searchIcon->setToolTip(u"بحث"_s);
    top->addWidget(m_search, 1);
    m_sort = new QToolButton(this);
    m_sort->setObjectName(u"ordersSort"_s);
    m_sort->setProperty("kind", u"icon"_s);
    setGlyph(m_sort, icons::swapVert, GlyphRole::onSurface);
    top->addWidget(m_sort);
    m_filter = new QComboBox(this);
    m_filter->setObjectName(u"ordersFilter"_s);
    m_filter->setAccessibleName(u"تصفية الطلبات حسب الحالة"_s);
    m_filter->addItem(u"الطلبات الحالية"_s, int(OrdersFilter::active));
    m_filter->addItem(u"تم الاستلام"_s, int(OrdersFilter::completed));
    m_filter->addItem(u"كل الحالات"_s, int(OrdersFilter::all));
    top->addWidget(m_filter);
    column->addLayout(top);
    m_serverNote = ui::makeLabel({}, u"muted"_s, this);
    m_serverNote->setObjectName(u"ordersServerSearch"_s);
    m_serverNote->setVisible(false);
    column->addWidget(m_serverNote);
    m_serverSearch = new QTimer(this);
    m_serverSearch->setSingleShot(true);
    m_serverSearch->setInterval(services.timings.searchDebounce);
    connect(m_serverSearch, &QTimer::timeout, this, [this] { _searchServer(); });

    // 2. Counters and the loaded note, scrolling sideways when narrow.
    auto *pillScroll = new QScrollArea(this);
    pillScroll->setObjectName(u"ordersMetrics"_s);
    // Its sheet is set before it has children, so they are styled once, as they come.
    pillScroll->setStyleSheet(
        u"QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto *pills = new QWidget;
    pillScroll->setWidget(pills);
    auto *pillRow = new QHBoxLayout(pills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(8);
    auto *active = new MetricPill(icons::bolt, u"الطلبات النشطة"_s, true, pills);
    active->setObjectName(u"ordersActiveCount"_s);
    auto *ready = new MetricPill(icons::checkCircle, u"جاهز للاستلام"_s, false, pills);
    ready->setObjectName(u"ordersReadyCount"_s);
    auto *loaded = new MetricPill(icons::inventory2, u"المحمّل"_s, false, pills);
    loaded->setObjectName(u"ordersLoadedCount"_s);
    pillRow->addWidget(active);
    pillRow->addWidget(ready);
    pillRow->addWidget(loaded);
    m_note = ui::makeLabel({}, u"muted"_s, pills);
    m_note->setObjectName(u"ordersLoadedNote"_s);
    pillRow->addWidget(m_note);
    pillRow->addStretch(1);
    pillScroll->setWidgetResizable(true);
    pillScroll->setFrameShape(QFrame::NoFrame);
    pillScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pillScroll->setFixedHeight(44);
    column->addWidget(pillScroll);
    m_pills = {active, ready, loaded};

    // 3. List and detail. Each widget is made inside the one that shows it: one moved there
    // afterwards would be styled and polished a second time.
    m_listPanel = ui::panel(nullptr, this);
    m_listPanel->setObjectName(u"ordersListPanel"_s);
    auto *listBox = new QWidget(m_listPanel);
    m_listPanel->layout()->addWidget(listBox);
    m_listStack = new QStackedWidget(listBox);
    m_model = new OrdersListModel(services.clock, this);
    m_list = ui::makeRecordList(u"ordersList"_s, u"الطلبات"_s, m_model, new OrderRowDelegate,
                                m_listStack);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        chooseOrder(index.data(OrdersListModel::IdRole).toString());
    });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) {
        chooseOrder(index.data(OrdersListModel::IdRole).toString());
    });
    // A screen reader chooses an order by selecting its row.
    ui::chooseRowsBySelection(m_list, [this](const QModelIndex &index) {
        chooseOrder(index.data(OrdersListModel::IdRole).toString());
    });

    m_listStack->addWidget(m_list);
    m_listStack->addWidget(new ui::ListSkeleton(6, false, m_listStack));
    m_listStack->addWidget(new ui::EmptyPanel(u"لا توجد طلبات مطابقة"_s, icons::inbox, m_listStack));
    auto *listColumn = new QVBoxLayout(listBox);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    listColumn->addWidget(m_listStack, 1);
    m_loadMore =
        ui::makeButton(u"تحميل المزيد من الخادم"_s, u"text"_s, u"ordersLoadMore"_s, listBox);
    setGlyph(m_loadMore, icons::expandMore, GlyphRole::primary, 18);
    connect(m_loadMore, &QPushButton::clicked, this, [this] { m_workspace.loadMore(workspace::Resource::orders); });
    listColumn->addWidget(m_loadMore, 0, Qt::AlignHCenter);

    m_detailPanel = ui::panel(nullptr, this);
    m_detailPanel->setObjectName(u"orderDetailPanel"_s);
    m_detailStack = new QStackedWidget(m_detailPanel);
    m_detailPanel->layout()->addWidget(m_detailStack);
    m_detailStack->addWidget(new ui::EmptyPanel(u"اختر طلبًا لمراجعته"_s, icons::receipt, m_detailStack));

    m_split = new QBoxLayout(QBoxLayout::LeftToRight);
    column->addLayout(m_split, 1);
    _layOut();

    connect(m_search, &QLineEdit::textChanged, this, &OrdersScreen::setQuery);
    connect(m_sort, &QToolButton::clicked, this, &OrdersScreen::toggleSort);
    connect(m_filter, &QComboBox::activated, this,
            [this](int i) { setFilter(OrdersFilter(m_filter->itemData(i).toInt())); });

    // Ages move on even without a workspace change.
    auto *tick = new QTimer(this);
    tick->setInterval(services.timings.orderAgeRefresh);
    connect(tick, &QTimer::timeout, m_list->viewport(), qOverload<>(&QWidget::update));
    tick->start();

    connect(&m_workspace, &PharmacyWorkspace::ordersChanged, this, &OrdersScreen::sync);
    connect(&m_workspace, &PharmacyWorkspace::phaseChanged, this,
            &OrdersScreen::_refreshPlaceholder);
    connect(&m_workspace, &PharmacyWorkspace::actionsChanged, this,
            &OrdersScreen::_refreshPlaceholder);
    connect(&m_workspace, &PharmacyWorkspace::phaseChanged, this,
            [this] { m_loadMore->setEnabled(m_workspace.phase() == ConnectionPhase::online); });
    sync();
}

void OrdersScreen::restyle()
{
    restyleGlyphs(this);
    m_search->actions().first()->setIcon(
        icons::icon(icons::search, ui::currentTheme().onSurfaceVariant, 18));
}

OrderDetail *OrdersScreen::detail() const
{
    return m_detail;
}

void OrdersScreen::setQuery(const QString &text)
{
    if (m_search->text() != text)
        m_search->setText(text); // comes back through textChanged
    if (m_query.query == text)
        return;
    m_query.query = text;
    m_serverNote->setVisible(false);
    if (text.trimmed().isEmpty())
        m_serverSearch->stop();
    else
        m_serverSearch->start();
    _refreshList();
}

QCoro::Task<> OrdersScreen::_searchServer()
{
    const QString text = m_query.query.trimmed();
    if (text.isEmpty() || m_prepared.anyMatches(text) ||
        m_workspace.phase() != ConnectionPhase::online)
        co_return;
    m_serverNote->setText(searchingServerNote());
    m_serverNote->setVisible(true);
    QPointer<OrdersScreen> self(this);
    const auto search = co_await m_workspace.searchOrders(text);
    if (!self || m_query.query.trimmed() != text)
        co_return; // the pharmacist typed on meanwhile
    if (!search.rows) {
        m_serverNote->setText(search.refused);
        m_serverNote->setVisible(!search.refused.isEmpty());
        co_return;
    }
    m_serverNote->setText(serverSearchNote(int(search.rows->size())));
    m_workspace.keepFoundOrders(*search.rows);
}

void OrdersScreen::setFilter(OrdersFilter filter)
{
    const int i = m_filter->findData(int(filter));
    if (i < 0)
        return;
    m_filter->setCurrentIndex(i);
    if (m_query.filter == filter)
        return;
    m_query.filter = filter;
    _refreshList();
}

void OrdersScreen::toggleSort()
{
    m_query.oldestFirst = !m_query.oldestFirst;
    _refreshList();
}

void OrdersScreen::chooseOrder(const QString &id)
{
    if (id.isEmpty())
        return;
    m_selectedId = id;
    m_followSelection = false;
    m_model->setSelectedId(id);
    m_workspace.selectOrder(id);
    m_workspace.dismissAlertsForOrder(id);
    _refreshDetail();
}

void OrdersScreen::sync()
{
    // 1. An order chosen elsewhere (a notification, the alert banner) becomes the selection.
    // An order opened from a notification may arrive a moment later (the workspace reads it
    // first): the filter follows it once it is loaded.
    const QString outside = m_workspace.selectedOrderId();
    bool reveal = false;
    if (!outside.isEmpty() && outside != m_selectedId) {
        m_selectedId = outside;
        m_followSelection = true;
        reveal = true;
    }
    bool listChanged = m_model->rowCount() == 0 && !m_workspace.orders().isEmpty();
    if (m_followSelection && findOrder(m_workspace.orders(), m_selectedId)) {
        m_followSelection = false;
        const OrdersFilter filter =
            filterForSelection(m_workspace.orders(), m_selectedId, m_query.filter);
        listChanged = listChanged || filter != m_query.filter;
        m_query.filter = filter;
        m_filter->setCurrentIndex(m_filter->findData(int(filter)));
    }
    if (!m_prepared.source().isSharedWith(m_workspace.orders()) || m_prepared.source().isEmpty() ||
        m_prepared.found() != m_workspace.foundOrderIds()) {
        m_prepared = PreparedOrders(m_workspace.orders(), m_workspace.foundOrderIds());
        m_model->setFoundIds(m_workspace.foundOrderIds());
        listChanged = true;
    }
    m_model->setSelectedId(m_selectedId);
    // A change of the selection alone repaints the rows; the list keeps its place.
    if (listChanged)
        _refreshList();
    else
        _refreshPlaceholder();
    // An order opened from outside is brought into view in the list.
    if (reveal) {
        const auto &rows = m_model->orders();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (textOf(rows[i], u"id"_s) == m_selectedId) {
                m_list->scrollTo(m_model->index(int(i)), QAbstractItemView::PositionAtCenter);
                break;
            }
        }
    }
    _refreshCounts();
    _refreshDetail();
    m_loadMore->setVisible(!m_workspace.ordersCursor().isEmpty());
    m_loadMore->setEnabled(m_workspace.phase() == ConnectionPhase::online);
}

void OrdersScreen::_refreshList()
{
    m_sort->setToolTip(sortTooltip(m_query.oldestFirst));
    m_sort->setAccessibleName(sortTooltip(m_query.oldestFirst));
    // The row at the top of the view stays where it is, also when rows come in above it.
    QScrollBar *bar = m_list->verticalScrollBar();
    const QModelIndex top = bar->value() > 0 ? m_list->indexAt(QPoint(1, 1)) : QModelIndex();
    const QString topId = top.isValid() ? top.data(OrdersListModel::IdRole).toString() : QString();
    const int topOffset = top.isValid() ? m_list->visualRect(top).top() : 0;
    const int topRow = top.row();
    m_model->setOrders(m_prepared.select(m_query));
    if (!topId.isEmpty()) {
        int row = topRow < m_model->rowCount() &&
                          m_model->index(topRow).data(OrdersListModel::IdRole) == topId
                      ? topRow
                      : -1;
        for (int i = 0; row < 0 && i < m_model->rowCount(); ++i) {
            if (m_model->index(i).data(OrdersListModel::IdRole) == topId)
                row = i;
        }
        if (row >= 0 && row != topRow) {
            m_list->doItemsLayout();
            const int now = m_list->visualRect(m_model->index(row)).top();
            bar->setValue(bar->value() + now - topOffset);
        }
    }
    _refreshPlaceholder();
}

void OrdersScreen::_refreshPlaceholder()
{
    if (m_model->rowCount() > 0)
        m_listStack->setCurrentIndex(0);
    else if (m_workspace.sending() || m_workspace.phase() == ConnectionPhase::connecting)
        m_listStack->setCurrentIndex(1);
    else
        m_listStack->setCurrentIndex(2);
}

void OrdersScreen::_refreshCounts()
{
    const OrderCounts counts = orderCounts(m_workspace.orders());
    static_cast<MetricPill *>(m_pills[0])->setCount(counts.active);
    static_cast<MetricPill *>(m_pills[1])->setCount(counts.ready);
    static_cast<MetricPill *>(m_pills[2])->setCount(counts.loaded);
    m_note->setText(loadedOrdersNote(counts.loaded));
}

void OrdersScreen::_refreshDetail()
{
    const auto order = findOrder(m_workspace.orders(), m_selectedId);
    if (!order) {
        if (m_detail) {
            m_detailStack->removeWidget(m_detail);
            m_detail->deleteLater();
        }
        m_detailStack->setCurrentIndex(0);
        return;
    }
    if (m_detail && m_detail->orderId() == textOf(*order, u"id"_s)) {
        m_detail->setOrder(*order);
        return;
    }
    if (m_detail) {
        m_detailStack->removeWidget(m_detail);
        m_detail->deleteLater();
    }
    m_detail = new OrderDetail(m_workspace, m_services, *order, m_detailStack);
    m_detailStack->addWidget(m_detail);
    m_detailStack->setCurrentWidget(m_detail);
}

void OrdersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = event->size().width() >= kSideBySideWidth;
    if (wide != m_sideBySide) {
        m_sideBySide = wide;
        _layOut();
    }
}

void OrdersScreen::_layOut()
{
    while (m_split->count() > 0)
        m_split->takeAt(0);
    if (m_sideBySide) {
        m_split->setDirection(QBoxLayout::LeftToRight);
        m_split->setSpacing(20);
        m_listPanel->setMinimumHeight(0);
        m_listPanel->setMaximumHeight(QWIDGETSIZE_MAX);
        m_split->addWidget(m_listPanel, 4);
        m_split->addWidget(m_detailPanel, 6);
    } else {
        m_split->setDirection(QBoxLayout::TopToBottom);
        m_split->setSpacing(12);
        m_listPanel->setFixedHeight(180);
        m_split->addWidget(m_listPanel, 0);
        m_split->addWidget(m_detailPanel, 1);
    }
}

} // namespace selvaro::desk
