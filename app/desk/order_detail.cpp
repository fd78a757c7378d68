#include "desk/order_detail.h"

#include "common/api_failure.h"
#include "common/clock.h"
#include "common/json_fields.h"
#include "common/timings.h"
#include "desk/desk_paint.h"
#include "desk/order_action_dialogs.h"
#include "desk/order_age_label.h"
#include "desk/patient_medical.h"
#include "desk/prescription_reading.h"
#include "desk/quote_dialog.h"
#include "desk/status_badge.h"
#include "dialogs/receipt.h"
#include "dialogs/return_dialog.h"
#include "platform/services.h"
#include "rules/order_format.h"
#include "ui/builders.h"
#include "ui/business_dialog.h"
#include "ui/floating_message.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;
using workspace::PharmacyWorkspace;

OrderLinesView::OrderLinesView(QList<OrderLineView> lines, QWidget *parent)
    : QWidget(parent), m_lines(std::move(lines))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QStringList spoken;
    for (const OrderLineView &line : std::as_const(m_lines))
        spoken.append(line.name + u' ' + line.quantity + u' ' + line.price);
    setAccessibleName(u"أصناف الطلب"_s);
    setAccessibleDescription(spoken.join(u"\n"_s));
}

QSize OrderLinesView::sizeHint() const
{
    return {320, int(m_lines.size()) * kRowHeight};
}

void OrderLinesView::paintEvent(QPaintEvent *)
{
    const auto &t = ui::currentTheme();
    QPainter p(this);
    const QFontMetrics fm(font());
    int quantityWidth = 0, priceWidth = 0;
    for (const OrderLineView &line : std::as_const(m_lines)) {
        quantityWidth = std::max(quantityWidth, fm.horizontalAdvance(line.quantity));
        priceWidth = std::max(priceWidth, fm.horizontalAdvance(line.price));
    }
    // Boxes from the leading edge: the name, its quantity, and the price at the trailing end;
    // the style places them for the reading direction.
    const auto placed = [this](QRect box) { return QStyle::visualRect(layoutDirection(), rect(), box); };
    const Qt::Alignment start = Qt::AlignVCenter | Qt::AlignLeading;
    const Qt::Alignment end = Qt::AlignVCenter | Qt::AlignTrailing;
    const int nameWidth = std::max(40, width() - quantityWidth - priceWidth - 24);
    int y = 0;
    for (const OrderLineView &line : std::as_const(m_lines)) {
        p.setPen(t.onSurface);
        p.drawText(placed(QRect(0, y, nameWidth, kRowHeight)), start,
                   fm.elidedText(line.name, Qt::ElideRight, nameWidth));
        p.setPen(t.onSurfaceVariant);
        p.drawText(placed(QRect(nameWidth + 12, y, quantityWidth, kRowHeight)), start,
                   line.quantity);
        p.setPen(t.onSurface);
        p.drawText(placed(QRect(width() - priceWidth, y, priceWidth, kRowHeight)), end,
                   line.price);
        y += kRowHeight;
    }
}

OrderDetail::OrderDetail(PharmacyWorkspace &workspace, const platform::Services &services,
                         QJsonObject order, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_services(services), m_order(std::move(order))
{
    setObjectName(u"orderDetail"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = ui::makeScrollArea(u"orderDetailScroll"_s, this, ui::Sideways::Never);
    auto *host = new QWidget(m_scroll);
    host->setObjectName(u"orderDetailContent"_s);
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    m_scroll->setWidget(host);
    outer->addWidget(m_scroll, 1);

    // The actions stay at the bottom edge however far the content is scrolled.
    m_actionBar = new QFrame(this);
    m_actionBar->setObjectName(u"orderActionBar"_s);
    m_actionBar->setAccessibleName(u"إجراءات الطلب"_s);
    ui::FloatingMessage::keepClear(m_actionBar);
    auto *barColumn = new QVBoxLayout(m_actionBar);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(0);
    auto *edge = new QFrame(m_actionBar);
    edge->setFrameShape(QFrame::HLine);
    edge->setProperty("divider", true);
    barColumn->addWidget(edge);
    outer->addWidget(m_actionBar);

    // Made once per order: the medical panel and the prescription card keep their loads.
    m_medical = new PatientMedicalPanel(m_workspace, orderId(),
                                        businessDay(m_services.clock).year(), host);
    if (orderDetailView(m_order).prescription)
        m_prescription = new PrescriptionReading(m_workspace, m_order, host);

    connect(&m_workspace, &PharmacyWorkspace::actionsChanged, this, &OrderDetail::_syncEnabled);
    connect(&m_workspace, &PharmacyWorkspace::phaseChanged, this, &OrderDetail::_syncEnabled);
    _rebuild();
}

void OrderDetail::restyle()
{
    restyleGlyphs(this);
}

QString OrderDetail::orderId() const
{
    return textOf(m_order, u"id"_s);
}

void OrderDetail::setOrder(const QJsonObject &order)
{
    if (order == m_order)
        return;
    m_order = order;
    _rebuild();
}

QAbstractButton *OrderDetail::_track(QAbstractButton *button)
{
    m_buttons.append(button);
    return button;
}

void OrderDetail::_syncEnabled()
{
    const bool canAct = m_workspace.canAct();
    for (const QPointer<QAbstractButton> &button : std::as_const(m_buttons)) {
        if (button)
            button->setEnabled(canAct);
    }
    _syncReceipt();
}

QString OrderDetail::receiptButtonText(commerce::Paper paper)
{
    return paper == commerce::Paper::roll80 ? u"طباعة إيصال 80 مم"_s : u"طباعة إيصال A4"_s;
}

void OrderDetail::_syncReceipt()
{
    if (!m_receipt)
        return;
    // While a job is being prepared the button waits, and says so.
    const QString text =
        m_printing ? u"جارٍ التحضير للطباعة…"_s : receiptButtonText(commerce::receiptPaper());
    m_receipt->setText(text);
    m_receipt->setAccessibleName(text);
    if (m_printing)
        m_receipt->setEnabled(false);
}

QWidget *OrderDetail::_paperChoice(QWidget *parent)
{
    auto *choice = new QComboBox(parent);
    choice->setObjectName(u"orderReceiptPaper"_s);
    choice->setAccessibleName(u"ورق الإيصال"_s);
    choice->setToolTip(u"ورق الإيصال: صفحة A4 أو لفافة طابعة إيصالات 80 مم"_s);
    choice->addItem(u"A4"_s, int(commerce::Paper::a4));
    choice->addItem(u"لفافة 80 مم"_s, int(commerce::Paper::roll80));
    choice->setCurrentIndex(choice->findData(int(commerce::receiptPaper())));
    // Kept while the program runs, for every order.
    connect(choice, &QComboBox::currentIndexChanged, this, [this, choice] {
        commerce::setReceiptPaper(commerce::Paper(choice->currentData().toInt()));
        _syncReceipt();
    });
    return choice;
}

void OrderDetail::_rebuild()
{
    ++m_rebuilds;
    // A changed order is shown where the pharmacist had scrolled to.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    QWidget *host = m_scroll->widget();
    auto *column = static_cast<QVBoxLayout *>(host->layout());
    // The kept cards leave the old content before it goes.
    m_medical->setParent(host);
    if (m_prescription)
        m_prescription->setParent(host);
    delete m_content;
    m_buttons.removeIf([](const QPointer<QAbstractButton> &button) { return button.isNull(); });
    m_content = new QWidget(host);
    m_content->setObjectName(u"orderDetailBody"_s);
    column->insertWidget(0, m_content);

    const OrderDetailView v = orderDetailView(m_order);
    auto *body = new QVBoxLayout(m_content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);

    // 1. The patient, and the report button at the end of the row.
    auto *head = new QHBoxLayout;
    auto *patient = ui::makeLabel(v.patient, u"display"_s, m_content);
    patient->setObjectName(u"orderPatient"_s);
    patient->setWordWrap(true);
    head->addWidget(patient, 1);
    auto *report = new QToolButton(m_content);
    report->setObjectName(u"orderReportButton"_s);
    report->setProperty("kind", u"icon"_s);
    setGlyph(report, icons::shield, GlyphRole::primary, 22);
    report->setAccessibleName(u"بلاغ متعلق بالطلب"_s);
    report->setToolTip(u"بلاغ متعلق بالطلب"_s);
    connect(report, &QToolButton::clicked, this, [this] {
        if (m_workspace.canAct())
            reportDialog(this, m_workspace, orderId());
    });
    _track(report);
    head->addWidget(report, 0, Qt::AlignTop);
    body->addLayout(head);

    // 2. The id, selectable.
    auto *id = ui::makeLabel(v.id, u"muted"_s, m_content);
    id->setObjectName(u"orderId"_s);
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont idFont = id->font();
    idFont.setPointSize(12);
    id->setFont(idFont);
    body->addWidget(id);
    body->addSpacing(16);

    // 3. Age and times.
    auto *age = new OrderAgeLabel(m_order, m_services.clock, m_services.timings.orderAgeRefresh,
                                      m_content);
    body->addWidget(age);
    for (const auto &[text, name] :
         {std::pair{v.sent, u"orderSent"_s}, std::pair{v.updated, u"orderUpdated"_s},
          std::pair{v.pickedUp, u"orderPickedUp"_s}}) {
        if (text.isEmpty())
            continue;
        auto *label = ui::makeLabel(text, u"muted"_s, m_content);
        label->setObjectName(name);
        body->addWidget(label);
    }
    body->addSpacing(12);

    // 4. The medical panel (kept across rebuilds).
    body->addWidget(m_medical);
    m_medical->show();
    body->addSpacing(12);

    // 5. Status and the payment note.
    auto *statusRow = new QHBoxLayout;
    auto *badge = statusBadge(v.status, m_content);
    badge->setObjectName(u"orderStatusBadge"_s);
    statusRow->addWidget(badge);
    auto *payment =
        ui::makeLabel(u"الدفع لدى الصيدلية. المحفظة مخصصة للمكافآت."_s, u"muted"_s, m_content);
    payment->setWordWrap(true);
    statusRow->addWidget(payment, 1);
    body->addLayout(statusRow);

    // 6. Legacy orders are read-only.
    if (v.legacy) {
        body->addSpacing(20);
        auto *legacy = ui::makeLabel(
            u"هذا الطلب يتبع النظام السابق ويُعرض للقراءة فقط. راجع الإدارة لمعالجته."_s, u"error"_s,
            m_content);
        legacy->setObjectName(u"orderLegacyNote"_s);
        legacy->setWordWrap(true);
        body->addWidget(legacy);
        body->addSpacing(20);
    }

    // 7. The prescription card and the enlarge button.
    if (v.prescription && m_prescription) {
        body->addSpacing(8);
        body->addWidget(m_prescription);
        m_prescription->show();
        auto *open = ui::makeButton(u"فتح الوصفة وتكبيرها"_s, u"outlined"_s,
                                    u"orderOpenPrescription"_s, m_content);
        setGlyph(open, icons::documentScanner, GlyphRole::primary, 18);
        connect(open, &QPushButton::clicked, this, [this] { viewPrescription(); });
        _track(open);
        body->addWidget(open, 0, Qt::AlignLeading);
    }

    // 8. The lines, drawn by one view however many there are.
    body->addSpacing(12);
    if (!v.lines.isEmpty()) {
        auto *lines = new OrderLinesView(v.lines, m_content);
        lines->setObjectName(u"orderLines"_s);
        body->addWidget(lines);
    }

    // 9. The total.
    auto *divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::HLine);
    divider->setProperty("divider", true);
    body->addWidget(divider);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(ui::makeLabel(u"إجمالي الطلب"_s, u"subtitle"_s, m_content), 1);
    auto *total = ui::makeLabel(v.total, {}, m_content);
    total->setObjectName(u"orderTotal"_s);
    QFont totalFont = total->font();
    totalFont.setPointSize(24);
    totalFont.setBold(true);
    total->setFont(totalFont);
    totalRow->addWidget(total);
    body->addLayout(totalRow);

    // 10. The patient's note.
    if (!v.notes.isEmpty()) {
        auto *notes = ui::makeLabel(v.notes, {}, m_content);
        notes->setObjectName(u"orderNotes"_s);
        notes->setWordWrap(true);
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
        body->addWidget(notes);
    }

    // 11. The actions of the status, in the bar below.
    _buildActions(v.actions);
    _syncEnabled();

    // The new content is laid out now (a new child of a shown widget would only show from
    // the event loop), so the old position can be set again.
    m_content->show();
    column->activate();
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroll, &relayout);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

void OrderDetail::_buildActions(const QList<OrderAction> &actions)
{
    // The same actions keep their buttons: a press or the keyboard focus on one is not lost
    // to a refresh that changed something else of the order.
    if (m_actions && actions == m_shownActions)
        return;
    m_shownActions = actions;
    delete m_actions;
    m_buttons.removeIf([](const QPointer<QAbstractButton> &button) { return button.isNull(); });
    m_actions = nullptr;
    m_main = nullptr;
    m_receipt = nullptr;
    m_actionBar->setVisible(!actions.isEmpty());
    if (actions.isEmpty())
        return;
    m_actions = new QWidget(m_actionBar);
    m_actions->setObjectName(u"orderActions"_s);
    auto *column = new QVBoxLayout(m_actions);
    column->setContentsMargins(24, 12, 24, 12);
    column->setSpacing(8);
    // A note of the status reads above the buttons, which wrap in a narrow window so the bar
    // never holds the window wide.
    auto *buttons = new QWidget(m_actions);
    auto *row = new ui::FlowLayout(10, 8, buttons);
    row->setContentsMargins(0, 0, 0, 0);
    // In the table's order: the status's next step first (the main button), then the others.
    for (OrderAction action : actions) {
        QWidget *control = _actionControl(action, buttons);
        auto *button = qobject_cast<QAbstractButton *>(control);
        if (button && !m_main)
            m_main = button;
        if (button) {
            row->addWidget(control);
            if (action == OrderAction::printReceipt)
                row->addWidget(_paperChoice(buttons));
        } else {
            control->setParent(m_actions);
            column->addWidget(control);
        }
    }
    column->addWidget(buttons);
    static_cast<QVBoxLayout *>(m_actionBar->layout())->addWidget(m_actions);
}

QWidget *OrderDetail::_actionControl(OrderAction action, QWidget *parent)
{
    const auto button = [&](const QString &text, const QString &kind, const QString &name) {
        return ui::makeButton(text, kind, name, parent);
    };
    switch (action) {
    case OrderAction::quote:
        return _bind(button(u"مراجعة الأصناف وإرسال السعر للمريض"_s, u"filled"_s, u"orderQuoteButton"_s),
                     [this] {
                         quoteDialog(this, m_workspace, m_order, SystemClock::instance(),
                                     m_services.timings.barcodeKeyGap);
                     });
    case OrderAction::awaitingApproval: {
        auto *note =
            ui::makeLabel(u"التجهيز متاح بعد موافقة المريض على هذا السعر."_s, u"muted"_s, parent);
        note->setObjectName(u"orderAwaitingApproval"_s);
        note->setWordWrap(true);
        return note;
    }
    case OrderAction::startPreparing: {
        auto *b = button(u"بدء تجهيز الطلب"_s, u"filled"_s, u"orderStartPreparingButton"_s);
        connect(b, &QPushButton::clicked, this, [this] { _advance(OrderAction::startPreparing); });
        return _track(b);
    }
    case OrderAction::markReady: {
        auto *b = button(u"الطلب جاهز للاستلام"_s, u"filled"_s, u"orderReadyButton"_s);
        connect(b, &QPushButton::clicked, this, [this] { _advance(OrderAction::markReady); });
        return _track(b);
    }
    case OrderAction::pickup:
        return _bind(button(u"استلام الدفع وإدخال OTP المريض"_s, u"filled"_s, u"orderPickupButton"_s),
                     [this] { pickupDialog(this, m_workspace, m_order); });
    case OrderAction::printReceipt: {
        auto *b = button(receiptButtonText(commerce::receiptPaper()), u"tonal"_s,
                         u"orderReceiptButton"_s);
        setGlyph(b, icons::print, GlyphRole::primary, 18);
        m_receipt = b;
        _syncReceipt();
        return _bind(b, [this] { printReceipt(); });
    }
    case OrderAction::returnRequest:
        return _bind(button(u"طلب الاسترجاع ومتابعته"_s, u"outlined"_s, u"orderReturnButton"_s),
                     [this] { returnDialog(this, m_workspace, m_order); });
    case OrderAction::cancel:
        return _bind(button(u"إلغاء الطلب مع توثيق السبب"_s, u"text"_s, u"orderCancelButton"_s),
                     [this] { cancelDialog(this, m_workspace, m_order); });
    }
    return new QWidget(parent);
}

QCoro::Task<> OrderDetail::_advance(OrderAction action)
{
    const auto step = advanceStep(action);
    if (!step || !m_workspace.canAct())
        co_return;
    QPointer<OrderDetail> self(this);
    const QString id = orderId();
    const bool confirmed = co_await ui::confirm(this, step->title, step->message);
    if (!self || !confirmed)
        co_return;
    QJsonObject body;
    body.insert(QStringLiteral("orderId"), id);
    body.insert(QStringLiteral("status"), step->status);
    co_await m_workspace.mutate(workspace::Action::advance, body);
}

QAbstractButton *OrderDetail::_bind(QAbstractButton *button, std::function<void()> open)
{
    // The dialogs open only while the desk can act; each hands its result to mutate once.
    connect(button, &QAbstractButton::clicked, this, [this, open = std::move(open)] {
        if (m_workspace.canAct())
            open();
    });
    return _track(button);
}

QCoro::Task<> OrderDetail::printReceipt()
{
    if (m_printing)
        co_return;
    QPointer<OrderDetail> self(this);
    m_printing = true;
    _syncEnabled();
    QString failure;
    try {
        co_await commerce::printReceipt(this, m_workspace, m_order,
                                        commerce::currentPharmacyName(m_workspace));
    } catch (const api::ApiFailure &e) {
        failure = e.message();
    }
    if (!self)
        co_return;
    m_printing = false;
    _syncEnabled();
    if (failure.isEmpty() || !isVisible())
        co_return;
    // At the bottom of the window, as the desk shows its other messages.
    auto *message = window()->findChild<ui::FloatingMessage *>(u"orderPrintMessage"_s,
                                                               Qt::FindDirectChildrenOnly);
    if (!message) {
        message = new ui::FloatingMessage(window());
        message->setObjectName(u"orderPrintMessage"_s);
    }
    message->showMessage(failure, m_services.timings.printFailureDisplay);
}

QCoro::Task<> OrderDetail::viewPrescription()
{
    QPointer<OrderDetail> self(this);
    const QByteArray bytes = co_await m_workspace.loadPrescription(orderId());
    if (!self || bytes.isEmpty() || !isVisible())
        co_return;
    co_await showPrescriptionZoomDialog(this, bytes);
}

} // namespace selvaro::desk
