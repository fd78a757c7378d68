#include "inventory/inventory_screen.h"

#include "api/api_texts.h"
#include "common/json_fields.h"
#include "dialogs/medicine_thumbnail.h"
#include "dialogs/product_image_actions.h"
#include "dialogs/stock_editor.h"
#include "platform/services.h"
#include "rules/barcode_input.h"
#include "rules/inventory_record.h"
#include "rules/order_format.h"
#include "rules/stock_pricing.h"
#include "ui/barcode_watcher.h"
#include "ui/builders.h"
#include "ui/business_dialog.h"
#include "ui/empty_panel.h"
#include "ui/floating_message.h"
#include "ui/icons.h"
#include "ui/list_skeleton.h"
#include "ui/record_list.h"
#include "ui/theme.h"
#include "workspace/inventory_search.h"
#include "workspace/pharmacy_workspace.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;
using workspace::ConnectionPhase;

namespace {

constexpr int kRowHeight = 64;
constexpr int kThumbEdge = 42;
constexpr int kButtonsWidth = 140;
constexpr int kButton = 32;
constexpr int kSpinner = 24;
constexpr int kSpacing = 12;

// The row's columns from its start, left to right before mirroring: thumbnail, name (4 shares),
// stock (1), price (1), buttons (140 pixels).
struct Columns {
    QRect thumb, name, stock, price, buttons;
};

Columns columnsOf(const QRect &r)
{
    Columns c;
    const int left = r.left() + kSpacing;
    c.thumb = QRect(left, r.top() + (r.height() - kThumbEdge) / 2, kThumbEdge, kThumbEdge);
    c.buttons = QRect(r.right() - kSpacing - kButtonsWidth, r.top(), kButtonsWidth, r.height());
    const int start = c.thumb.right() + kSpacing;
    const int share = std::max(0, c.buttons.left() - kSpacing - start) / 6;
    c.name = QRect(start, r.top(), share * 4, r.height());
    c.stock = QRect(c.name.right() + 1, r.top(), share, r.height());
    c.price = QRect(c.stock.right() + 1, r.top(), share, r.height());
    return c;
}

bool hasProposal(const QJsonObject &record)
{
    const QString url = textOf(record, u"imageUrl"_s);
    return !url.isEmpty() && !isLibraryPhotoUrl(url);
}

ui::icons::Glyph glyphOf(RowAction action)
{
    switch (action) {
    case RowAction::ChangePhoto:
        return ui::icons::addPhoto;
    case RowAction::ProposePhoto:
        return ui::icons::publish;
    case RowAction::Edit:
        return ui::icons::edit;
    case RowAction::Delete:
        return ui::icons::deleteIcon;
    }
    return ui::icons::edit;
}

constexpr RowAction kActions[] = {RowAction::ChangePhoto, RowAction::ProposePhoto, RowAction::Edit,
                                  RowAction::Delete};

} // namespace

// ---- model ----

QVariant InventoryListModel::recordData(const QJsonObject &record, int role) const
{
    switch (role) {
    case IdRole:
        return itemId(record);
    case Qt::DisplayRole:
        return itemName(record);
    case Qt::AccessibleTextRole:
        return QString(itemName(record) + u" • المخزون "_s + QString::number(itemStock(record)) +
                       u" • "_s + desk::money(StockPricing::sellingPriceValue(record)));
    default:
        return {};
    }
}

// ---- delegate ----

InventoryRowDelegate::InventoryRowDelegate(MedicineImageCache &cache, const Clock &clock,
                                           QObject *parent)
    : QStyledItemDelegate(parent), m_cache(cache), m_clock(clock)
{}

QString InventoryRowDelegate::actionText(RowAction action)
{
    switch (action) {
    case RowAction::ChangePhoto:
        return u"تغيير صورة الدواء"_s;
    case RowAction::ProposePhoto:
        return u"ترشيح الصورة لمكتبة سلفارو"_s;
    case RowAction::Edit:
        return u"تعديل المخزون والسعر"_s;
    case RowAction::Delete:
        return u"حذف الدواء من المخزون"_s;
    }
    return {};
}

bool InventoryRowDelegate::enabled(const QJsonObject &record, RowAction action) const
{
    const bool idle = m_state.busyId.isEmpty();
    switch (action) {
    case RowAction::Edit:
        return m_state.canAct;
    case RowAction::ProposePhoto:
        return m_state.canAct && idle && hasProposal(record);
    case RowAction::ChangePhoto:
    case RowAction::Delete:
        return m_state.canAct && idle;
    }
    return false;
}

std::optional<QRect> InventoryRowDelegate::buttonRect(const QStyleOptionViewItem &option,
                                                      const QJsonObject &record,
                                                      RowAction action) const
{
    if (action == RowAction::ProposePhoto && !hasProposal(record))
        return std::nullopt;
    const ui::RowLayout layout(option);
    const Columns c = columnsOf(layout.row);
    // The buttons fill their column from its end: delete last.
    int slot = 0;
    switch (action) {
    case RowAction::Delete:
        slot = 0;
        break;
    case RowAction::Edit:
        slot = 1;
        break;
    case RowAction::ProposePhoto:
        slot = 2;
        break;
    case RowAction::ChangePhoto:
        slot = hasProposal(record) ? 3 : 2;
        break;
    }
    const int right = c.buttons.right() - slot * (kButton + 2);
    const QRect box(right - kButton + 1, c.buttons.top() + (c.buttons.height() - kButton) / 2,
                    kButton, kButton);
    return layout.place(box);
}

QSize InventoryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

void InventoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    const auto &theme = ui::currentTheme();
    const QJsonObject record = index.data(InventoryListModel::RecordRole).value<QJsonObject>();
    const ui::RowLayout layout(option);
    const QRect r = layout.row;
    const Columns c = columnsOf(r);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, theme.surfaceContainer);
    if (option.state & QStyle::State_HasFocus)
        painter->fillRect(QRect(layout.place(QRect(r.left(), r.top(), 3, r.height()))),
                          theme.primary);
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), theme.outlineVariant);

    paintMedicineThumbnail(painter, layout.place(c.thumb), record, m_cache);

    QFont bold = option.font;
    bold.setPixelSize(15);
    bold.setBold(true);
    const QRect nameBox = layout.place(QRect(c.name.left(), r.top() + 11, c.name.width(), 22));
    painter->setFont(bold);
    painter->setPen(theme.onSurface);
    painter->drawText(
        nameBox, layout.start,
        QFontMetrics(bold).elidedText(itemName(record), Qt::ElideRight, nameBox.width()));
    QFont small = option.font;
    small.setPixelSize(13);
    painter->setFont(small);
    painter->setPen(theme.onSurfaceVariant);
    const QRect detailBox = layout.place(QRect(c.name.left(), r.top() + 34, c.name.width(), 20));
    // Each part keeps its own reading order ("10 mg", a barcode) inside the Arabic line.
    QStringList isolated;
    for (const QString &part : itemDetailParts(record))
        isolated << desk::isolated(part);
    painter->drawText(
        detailBox, layout.start,
        QFontMetrics(small).elidedText(isolated.join(u" • "_s), Qt::ElideRight, detailBox.width()));

    const qint64 stock = itemStock(record);
    QFont figures = option.font;
    figures.setPixelSize(14);
    figures.setWeight(QFont::DemiBold);
    painter->setFont(figures);
    painter->setPen(stock <= kLowStockShown ? theme.error : theme.onSurface);
    painter->drawText(layout.place(c.stock), layout.start, QString::number(stock));
    painter->setPen(theme.onSurface);
    const QRect priceBox = layout.place(c.price);
    painter->drawText(priceBox, layout.start,
                      QFontMetrics(figures).elidedText(desk::money(StockPricing::sellingPriceValue(record)),
                                                       Qt::ElideLeft, priceBox.width()));

    const QString id = itemId(record);
    for (RowAction action : kActions) {
        const auto box = buttonRect(option, record, action);
        if (!box)
            continue;
        if (action == RowAction::ChangePhoto && !id.isEmpty() && id == m_state.busyId) {
            // The running photo operation: a small ring in place of the button.
            const QRectF ring(box->center().x() - kSpinner / 2.0 + 1,
                              box->center().y() - kSpinner / 2.0 + 1, kSpinner - 2, kSpinner - 2);
            painter->setPen(QPen(theme.primary, 2.5, Qt::SolidLine, Qt::RoundCap));
            const int turn = int((m_clock.monotonicMs() / 3) % 360);
            painter->drawArc(ring, -turn * 16, 270 * 16);
            continue;
        }
        QColor colour = action == RowAction::Delete ? theme.error : theme.primary;
        if (!enabled(record, action))
            colour = theme.outline;
        painter->setFont(ui::icons::font(20));
        painter->setPen(colour);
        painter->drawText(*box, Qt::AlignCenter, ui::icons::text(glyphOf(action)));
    }
    painter->restore();
}

bool InventoryRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *,
                                       const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QJsonObject record = index.data(InventoryListModel::RecordRole).value<QJsonObject>();
    for (RowAction action : kActions) {
        const auto box = buttonRect(option, record, action);
        if (box && box->contains(mouse->position().toPoint())) {
            if (enabled(record, action))
                Q_EMIT actionRequested(record, action);
            return true;
        }
    }
    return false;
}

bool InventoryRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                     const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QJsonObject record = index.data(InventoryListModel::RecordRole).value<QJsonObject>();
    for (RowAction action : kActions) {
        const auto box = buttonRect(option, record, action);
        if (box && box->contains(event->pos())) {
            QString tip = actionText(action);
            if (!enabled(record, action) && !m_state.canAct)
                tip += u" — فعّل الاتصال بالخادم أولًا."_s;
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    const ui::RowLayout layout(option);
    if (layout.place(columnsOf(layout.row).thumb).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), medicineThumbnailTooltip(record, m_cache), view);
        return true;
    }
    QToolTip::hideText();
    return true;
}

// ---- header ----

InventoryHeader::InventoryHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"inventoryHeader"_s);
    setFixedHeight(36);
}

void InventoryHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionViewItem option;
    option.initFrom(this);
    // Over the rows: as wide as the list's viewport, on the side the rows start from.
    option.rect = rect();
    if (m_rows && m_rows->width() < width()) {
        option.rect.setWidth(m_rows->width());
        if (layoutDirection() == Qt::RightToLeft)
            option.rect.moveRight(rect().right());
    }
    const ui::RowLayout layout(option);
    const Columns c = columnsOf(layout.row);
    QFont font = this->font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(ui::currentTheme().onSurfaceVariant);
    const auto heading = [&](QRect box, const QString &text) {
        painter.drawText(layout.place(box), layout.start, text);
    };
    heading(QRect(c.thumb.left(), 0, c.name.right() - c.thumb.left(), height()),
            u"الدواء / الباركود"_s);
    heading(QRect(c.stock.left(), 0, c.stock.width(), height()), u"المخزون"_s);
    heading(QRect(c.price.left(), 0, c.price.width(), height()), u"السعر"_s);
    painter.fillRect(QRect(0, height() - 1, width(), 1), ui::currentTheme().outlineVariant);
}

// ---- screen ----

InventoryScreen::InventoryScreen(workspace::PharmacyWorkspace &workspace,
                                 const platform::Services &services, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_services(services)
    , m_cache(MedicineImageCache::shared())
{
    setObjectName(u"inventoryScreen"_s);
    m_cache.configure(services.settings);
    ProductImageActions::usePicker(&services.photos);
    m_debounce.setSingleShot(true);
    m_spin.setInterval(services.timings.rowSpinnerFrame);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    m_search = ui::makeSectionSearch(u"بحث من الخادم: بداية اسم الدواء أو مسح الباركود"_s,
                                     u"بحث في المخزون"_s, this);
    QAction *scanner = m_search->addAction(
        ui::icons::icon(ui::icons::barcodeScanner, ui::currentTheme().onSurfaceVariant),
        QLineEdit::LeadingPosition);
    scanner->setToolTip(u"قارئ الباركود: امسح الرمز ليُكتب هنا ويُبحث عنه"_s);
    // The field's own icon buttons (the scanner sign and the clear button) are named too.
    for (QToolButton *button : m_search->findChildren<QToolButton *>()) {
        const bool isScanner = button->defaultAction() == scanner;
        button->setObjectName(isScanner ? u"inventorySearchScanner"_s : u"inventorySearchClear"_s);
        button->setAccessibleName(isScanner ? scanner->toolTip() : u"مسح نص البحث"_s);
        button->setToolTip(button->accessibleName());
    }
    connect(m_search, &QLineEdit::textChanged, this, &InventoryScreen::search);
    auto *reader = new ui::BarcodeWatcher(m_search, services.clock, services.timings.barcodeKeyGap);
    connect(reader, &ui::BarcodeWatcher::barcodeRead, this,
            [this](const QString &code) { openBarcode(code); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { search(m_search->text()); });
    top->addWidget(m_search, 1);
    m_add = ui::makeButton(u"إضافة صنف"_s, u"filled"_s, u"inventoryAdd"_s, this);
    m_add->setAccessibleName(m_add->text());
    m_add->setIcon(ui::icons::icon(ui::icons::add, ui::currentTheme().onPrimary, 20));
    connect(m_add, &QPushButton::clicked, this, [this] { addItem(); });
    top->addWidget(m_add);
    column->addLayout(top);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"inventorySearching"_s);
    m_progress->setAccessibleName(u"جارٍ البحث في المخزون"_s);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(4);
    m_progress->hide();
    column->addWidget(m_progress);

    // The product sections: all items, or one product type of the rows shown.
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(u"inventoryTypes"_s);
    m_tabs->setAccessibleName(u"أقسام المنتجات"_s);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_tabs->addTab(u"كل الأصناف"_s);
    for (const QString &type : productTypes())
        m_tabs->addTab(productTypeLabel(type));
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_typeFilter = index <= 0 ? QString() : productTypes().value(index - 1);
        _sync();
    });
    column->addWidget(m_tabs);

    auto *body = new QWidget(this);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    auto *header = new InventoryHeader(body);
    bodyColumn->addWidget(header);

    m_model = new InventoryListModel(this);
    m_delegate = new InventoryRowDelegate(m_cache, services.clock, this);
    m_list = ui::makeRecordList(u"inventoryList"_s, u"أصناف المخزون"_s, m_model, m_delegate, body);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every button of a row is also in its menu: the context-menu key opens it on the current
    // row, and a screen reader can choose the row through the list's selection.
    ui::attachRowMenu(m_list, u"inventoryRowMenu"_s,
                      [this](QMenu &menu, const QModelIndex &index) { _fillRowMenu(menu, index); });
    ui::chooseRowsBySelection(m_list);
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) {
        if (m_workspace.canAct())
            editRow(index.data(InventoryListModel::RecordRole).value<QJsonObject>());
    });
    connect(m_delegate, &InventoryRowDelegate::actionRequested, this, &InventoryScreen::runAction);
    connect(&m_cache, &MedicineImageCache::imageArrived, m_list->viewport(),
            qOverload<>(&QWidget::update));
    connect(&m_spin, &QTimer::timeout, m_list->viewport(), qOverload<>(&QWidget::update));

    header->followRows(m_list->viewport());
    m_stack = new QStackedWidget(body);
    m_stack->addWidget(m_list);
    m_stack->addWidget(new ui::ListSkeleton(7, true, body));
    m_stack->addWidget(new ui::EmptyPanel(u"لا توجد أصناف مطابقة"_s, ui::icons::inbox, body));
    bodyColumn->addWidget(m_stack, 1);
    column->addWidget(ui::panel(body, this), 1);

    m_more = ui::makeButton(u"تحميل المزيد"_s, u"outlined"_s, u"inventoryMore"_s, this);
    m_more->setAccessibleName(m_more->text());
    connect(m_more, &QPushButton::clicked, this, [this] { m_workspace.loadMore(workspace::Resource::inventory); });
    column->addWidget(m_more, 0, Qt::AlignHCenter);

    m_message = new ui::FloatingMessage(this);

    connect(&m_debounce, &QTimer::timeout, this,
            [this] { _runSearch(m_searchGeneration, m_searchText); });
    connect(&m_workspace, &workspace::PharmacyWorkspace::inventoryChanged, this,
            &InventoryScreen::_sync);
    connect(&m_workspace, &workspace::PharmacyWorkspace::actionsChanged, this,
            &InventoryScreen::_sync);
    connect(&m_workspace, &workspace::PharmacyWorkspace::phaseChanged, this,
            &InventoryScreen::_sync);
    _sync();
}

InventoryScreen::~InventoryScreen()
{
    m_debounce.stop();
    ++m_searchGeneration;
}

void InventoryScreen::_sync()
{
    const bool canAct = m_workspace.canAct();
    m_add->setEnabled(canAct);
    m_add->setToolTip(canAct ? QString() : u"فعّل الاتصال بالخادم أولًا."_s);
    m_delegate->setState({canAct, m_busyId});
    // The busy row's ring turns only while a photo operation runs.
    if (m_busyId.isEmpty())
        m_spin.stop();
    else if (!m_spin.isActive())
        m_spin.start();
    const QList<QJsonObject> &rows = m_results ? *m_results : m_workspace.inventory();
    // Row by row, so a refresh keeps the scroll position, the current row and what is open.
    ui::keepTopRow(m_list, [&] {
        if (m_typeFilter.isEmpty()) {
            m_model->setItems(rows);
        } else {
            QList<QJsonObject> shown;
            for (const QJsonObject &row : rows) {
                if (productTypeOf(row) == m_typeFilter)
                    shown.append(row);
            }
            m_model->setItems(shown);
        }
    });
    m_progress->setVisible(m_searching);
    m_more->setVisible(!m_results && !m_workspace.inventoryCursor().isEmpty());
    if (m_model->rowCount() > 0)
        m_stack->setCurrentIndex(0);
    else if (m_searching || m_workspace.sending() ||
             m_workspace.phase() == ConnectionPhase::connecting)
        m_stack->setCurrentIndex(1);
    else
        m_stack->setCurrentIndex(2);
    m_list->viewport()->update();
}

void InventoryScreen::showProductType(const QString &type)
{
    m_tabs->setCurrentIndex(type.isEmpty() ? 0 : int(productTypes().indexOf(type)) + 1);
}

void InventoryScreen::_showMessage(const QString &text)
{
    if (!text.isEmpty())
        m_message->showMessage(text, m_services.timings.messageDisplay);
}

void InventoryScreen::search(const QString &text)
{
    m_debounce.stop();
    ++m_searchGeneration;
    if (text.trimmed().isEmpty()) {
        m_results.reset();
        m_searching = false;
        _sync();
        return;
    }
    m_searching = true;
    m_searchText = text.trimmed();
    _sync();
    m_debounce.start(m_services.timings.searchDebounce);
}

QCoro::Task<> InventoryScreen::_runSearch(int generation, QString text)
{
    QPointer<InventoryScreen> self(this);
    try {
        QList<QJsonObject> rows =
            co_await searchInventory(m_workspace.gateway(), m_workspace.pharmacyId(), text);
        if (!self || generation != m_searchGeneration ||
            m_workspace.phase() != ConnectionPhase::online)
            co_return;
        m_results = std::move(rows);
        m_searching = false;
        _sync();
    } catch (const api::ApiFailure &failure) {
        if (self && generation == m_searchGeneration)
            m_workspace.lock(failure.message());
    } catch (...) {
        if (self && generation == m_searchGeneration)
            m_workspace.lock();
    }
}

QCoro::Task<> InventoryScreen::addItem()
{
    if (!m_workspace.canAct())
        co_return;
    co_await inventoryDialog(this, m_workspace, m_services);
}

QCoro::Task<> InventoryScreen::openBarcode(QString code)
{
    if (!m_workspace.canAct())
        co_return;
    QPointer<InventoryScreen> self(this);
    QList<QJsonObject> rows;
    try {
        rows = co_await searchInventory(m_workspace.gateway(), m_workspace.pharmacyId(), code);
    } catch (...) {
        if (self)
            _showMessage(api::failureMessage(std::current_exception()));
        co_return;
    }
    if (!self || !m_workspace.canAct())
        co_return;
    const BarcodeChoice choice = chooseByBarcode(rows, code);
    if (choice.item) {
        co_await editRow(*choice.item);
    } else if (choice.unknown) {
        m_message->showMessage(u"لا يوجد صنف بالباركود "_s + code + u" في المخزون."_s,
                               int(m_services.timings.messageDisplay.count()),
                               u"إضافة صنف"_s, [this, code] {
                                   if (m_workspace.canAct())
                                       inventoryDialog(this, m_workspace, m_services, std::nullopt,
                                                       QJsonObject{{u"barcode"_s, code}});
                               });
    }
}

QCoro::Task<> InventoryScreen::editRow(QJsonObject record)
{
    if (!m_workspace.canAct())
        co_return;
    QPointer<InventoryScreen> self(this);
    co_await inventoryDialog(this, m_workspace, m_services, record);
    if (!self)
        co_return;
    m_results.reset();
    _sync();
}

QCoro::Task<> InventoryScreen::deleteRow(QJsonObject record)
{
    const QString id = itemId(record);
    if (id.isEmpty() || !m_workspace.canAct() || !m_busyId.isEmpty())
        co_return;
    QPointer<InventoryScreen> self(this);
    const QString name = itemNameOr(record, u"هذا الصنف"_s);
    const QString title = u"حذف الدواء من المخزون"_s;
    const QString question = u"هل تريد حذف «"_s + desk::isolated(name) +
                             u"» نهائيًا من مخزون الصيدلية؟ لا يمكن التراجع عن هذا الإجراء."_s;
    const bool confirmed = co_await ui::confirm(this, title, question);
    if (!confirmed || !self || !m_workspace.canAct())
        co_return;
    const QJsonValue version = record.value(u"updateVersion"_s);
    const bool deleted = co_await m_workspace.deleteInventory(id, version);
    if (!deleted || !self)
        co_return;
    if (m_results)
        m_results->removeIf([&id](const QJsonObject &row) { return itemId(row) == id; });
    _sync();
    _showMessage(u"تم حذف «"_s + name + u"» من المخزون."_s);
}

QCoro::Task<> InventoryScreen::_proposePhoto(QJsonObject record)
{
    if (!m_busyId.isEmpty())
        co_return;
    QPointer<InventoryScreen> self(this);
    m_busyId = itemId(record);
    _sync();
    const PhotoActionResult result =
        co_await ProductImageActions::proposeInventoryPhoto(m_workspace, record);
    if (!self)
        co_return;
    m_busyId.clear();
    _sync();
    _showMessage(result.message);
}

QCoro::Task<> InventoryScreen::changePhoto(QJsonObject record)
{
    if (!m_busyId.isEmpty())
        co_return;
    QPointer<InventoryScreen> self(this);
    const QString id = itemId(record);
    m_busyId = id;
    _sync();
    const PhotoActionResult result =
        co_await ProductImageActions::changeInventoryPhoto(m_workspace, record);
    if (!self)
        co_return;
    m_busyId.clear();
    if (result.ok && result.imageUrl && m_results) {
        // The row repaints with the new photo at once, and carries the version the photo
        // change gave it, so its next edit or delete is not taken for a conflict.
        for (QJsonObject &row : *m_results) {
            if (itemId(row) == id)
                row[u"imageUrl"_s] = *result.imageUrl;
        }
        if (const auto &reply = m_workspace.lastResult())
            workspace::PharmacyWorkspace::followReply(*m_results, *reply);
    }
    _sync();
    if (!result.cancelled)
        _showMessage(result.message);
}

void InventoryScreen::runAction(const QJsonObject &record, RowAction action)
{
    switch (action) {
    case RowAction::ChangePhoto:
        changePhoto(record);
        break;
    case RowAction::ProposePhoto:
        _proposePhoto(record);
        break;
    case RowAction::Edit:
        editRow(record);
        break;
    case RowAction::Delete:
        deleteRow(record);
        break;
    }
}

void InventoryScreen::_fillRowMenu(QMenu &menu, const QModelIndex &index)
{
    const QJsonObject record = index.data(InventoryListModel::RecordRole).value<QJsonObject>();
    for (RowAction action : kActions) {
        if (action == RowAction::ProposePhoto && !hasProposal(record))
            continue;
        QAction *item = menu.addAction(InventoryRowDelegate::actionText(action));
        item->setEnabled(m_delegate->enabled(record, action));
        connect(item, &QAction::triggered, this,
                [this, record, action] { runAction(record, action); });
    }
}

} // namespace selvaro::inventory
