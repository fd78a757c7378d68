#include "ui/presentation.h"

#include "rules/order_format.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QCoroSignal>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>

namespace selvaro::ui {

using namespace Qt::Literals::StringLiterals;
using desk::BadgeTone;
using desk::orderDate;
using desk::orderElapsed;
using desk::statusLabel;
using desk::statusTone;

namespace {

QList<BusinessDialog *> &dialogRegistry()
{
    static QList<BusinessDialog *> open;
    return open;
}

QString badgeName(BadgeTone tone)
{
    switch (tone) {
    case BadgeTone::Amber:
        return u"amber"_s;
    case BadgeTone::PrimaryContainer:
        return u"primaryContainer"_s;
    case BadgeTone::Sky:
        return u"sky"_s;
    case BadgeTone::Green:
        return u"green"_s;
    case BadgeTone::ErrorContainer:
        return u"errorContainer"_s;
    }
    return u"primaryContainer"_s;
}

} // namespace

QPushButton *makeButton(const QString &text, const QString &kind, const QString &objectName,
                        QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setProperty("kind", kind);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel *makeLabel(const QString &text, const QString &role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    if (!role.isEmpty())
        label->setProperty("role", role);
    return label;
}

QVBoxLayout *scrollingColumn(QWidget *owner, int minimumHeight)
{
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(owner);
    scroll->setObjectName(u"sectionScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    // The height is given for the body text size and grows with a larger text.
    const int pixels = QFontInfo(owner->font()).pixelSize();
    content->setMinimumHeight(pixels > kBodyPx ? minimumHeight * pixels / kBodyPx : minimumHeight);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    return column;
}

QFrame *panel(QWidget *child, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setProperty("card", true);
    card->setObjectName(u"panel"_s);
    auto *layout = new QVBoxLayout(card);
    // The outline is drawn inside the card; a margin of the border's width keeps the
    // child inside it.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    return card;
}

EmptyPanel::EmptyPanel(const QString &message, ui::icons::Glyph glyph, QWidget *parent)
    : QWidget(parent), m_glyph(glyph)
{
    setObjectName(u"emptyPanel"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    // In the scroll area before it has children, so none of them is styled twice.
    auto *body = new QWidget;
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addStretch(1);

    m_badge = new QLabel(body);
    m_badge->setObjectName(u"emptyPanelIcon"_s);
    m_badge->setFixedSize(72, 72);
    column->addWidget(m_badge, 0, Qt::AlignHCenter);

    m_message = new QLabel(message, body);
    m_message->setObjectName(u"emptyPanelMessage"_s);
    m_message->setProperty("role", u"subtitle"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    column->addStretch(1);
    restyle();
}

void EmptyPanel::restyle()
{
    const auto &theme = ui::currentTheme();
    ui::icons::setGlyph(m_badge, m_glyph, 34, theme.primary);
    m_badge->setStyleSheet(m_badge->styleSheet() + u"background: %1; border-radius: 36px;"_s.arg(
                                                       ui::cssColor(theme.primaryContainer)));
}

QString EmptyPanel::message() const
{
    return m_message->text();
}

ListSkeleton::ListSkeleton(int rows, bool leadingSquare, QWidget *parent)
    : QWidget(parent), m_rows(std::max(0, rows)), m_leadingSquare(leadingSquare)
{
    setObjectName(u"listSkeleton"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize ListSkeleton::sizeHint() const
{
    return {360, m_rows * 72};
}

void ListSkeleton::paintEvent(QPaintEvent *)
{
    const auto &theme = ui::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int rowHeight = 72;
    const int w = width();
    // Mirrors a rectangle laid out left to right when the screen reads right to left.
    auto place = [&](QRectF r) {
        if (rtl)
            r.moveLeft(w - r.right());
        return r;
    };
    QColor bar = theme.onSurface;
    bar.setAlphaF(theme.dark ? 0.14 : 0.09);
    for (int i = 0; i < m_rows; ++i) {
        const int top = i * rowHeight;
        qreal x = 16;
        if (m_leadingSquare) {
            QPainterPath square;
            square.addRoundedRect(place(QRectF(x, top + 14, 44, 44)), 10, 10);
            painter.fillPath(square, bar);
            x += 58;
        }
        const bool even = i % 2 == 0;
        const qreal room = std::max<qreal>(40, w - x - 90);
        const qreal first = room * (even ? 0.62 : 0.48);
        const qreal second = room * (even ? 0.38 : 0.55);
        QPainterPath bars;
        bars.addRoundedRect(place(QRectF(x, top + 20, first, 12)), 6, 6);
        bars.addRoundedRect(place(QRectF(x, top + 42, second, 10)), 5, 5);
        bars.addRoundedRect(place(QRectF(w - 16 - 56, top + 28, 56, 14)), 7, 7);
        painter.fillPath(bars, bar);
        if (i + 1 < m_rows)
            painter.fillRect(QRectF(0, top + rowHeight - 1, w, 1), theme.outlineVariant);
    }
}

ProgressRing::ProgressRing(int size, int stroke, QWidget *parent)
    : QWidget(parent), m_size(size), m_stroke(stroke)
{
    setObjectName(u"progressRing"_s);
    setFixedSize(size, size);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ui::currentTheme().primary, m_stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const qreal inset = m_stroke / 2.0 + 0.5;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.drawArc(r, -m_angle * 16, 270 * 16);
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

namespace {

// The mark's whole widget area, size + 12 logical pixels square: the square with its rounded
// corners, and around it a soft shadow of a few widening, fading outlines in `glow`.
QImage drawBrandTile(int size, qreal ratio, QColor glow, QColor seed, QColor cross)
{
    const int side = size + 12;
    QImage tile(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(6, 4, size, size);
    const qreal radius = size * 0.24;
    glow.setAlphaF(0.07);
    for (int i = 4; i >= 1; --i) {
        QPainterPath halo;
        halo.addRoundedRect(square.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
        painter.fillPath(halo, glow);
    }
    QPainterPath clip;
    clip.addRoundedRect(square, radius, radius);
    // Read as PNG without sniffing: left to guess, Qt loads every image plug-in to ask it
    // about the file, which costs the program's first frame a large share of its start-up.
    static const QImage brand = [] {
        QImageReader reader(u":/assets/images/selvaro-brand.png"_s, "png");
        reader.setAutoDetectImageFormat(false);
        return reader.read();
    }();
    if (!brand.isNull()) {
        painter.setClipPath(clip);
        painter.drawImage(square, brand);
        return tile;
    }
    // Without the image resource: a green tile with the pharmacy cross.
    painter.fillPath(clip, seed);
    const qreal arm = size * 0.16;
    const QPointF c = square.center();
    QPainterPath plus;
    plus.addRoundedRect(QRectF(c.x() - arm, c.y() - 2.6 * arm, 2 * arm, 5.2 * arm), arm * 0.4,
                        arm * 0.4);
    plus.addRoundedRect(QRectF(c.x() - 2.6 * arm, c.y() - arm, 5.2 * arm, 2 * arm), arm * 0.4,
                        arm * 0.4);
    painter.fillPath(plus.simplified(), cross);
    return tile;
}

} // namespace

BrandMark::BrandMark(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setObjectName(u"brandMark"_s);
    setAccessibleName(u"سلفارو"_s);
    // Room for the soft shadow around the square.
    setFixedSize(size + 12, size + 12);
    startTile(currentLook());
}

BrandMark::TileLook BrandMark::currentLook() const
{
    return {devicePixelRatioF(), ui::currentTheme().primary.rgba()};
}

void BrandMark::startTile(TileLook look)
{
    m_tileLook = look;
    // Drawn on a worker of the global pool: besides keeping the screen's construction going,
    // the painter there fills every shape itself instead of sharing large fills out to further
    // threads, as it does on the UI thread.
    m_tile = QtConcurrent::run(drawBrandTile, m_size, look.ratio, ui::currentTheme().primary,
                               ui::currentTheme().seed, ui::ThemeColors::light().surface);
}

void BrandMark::paintEvent(QPaintEvent *)
{
    // A theme change or a move to a screen of another pixel ratio needs a new tile.
    if (const TileLook look = currentLook(); !(look == m_tileLook))
        startTile(look);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_tile.result());
}

QLabel *statusBadge(const QString &status, QWidget *parent)
{
    auto *badge = new QLabel(parent);
    badge->setObjectName(u"statusBadge"_s);
    badge->setAlignment(Qt::AlignCenter);
    setStatusBadge(badge, status);
    return badge;
}

void setStatusBadge(QLabel *badge, const QString &status)
{
    badge->setText(statusLabel(status));
    badge->setProperty("badge", badgeName(statusTone(status)));
    badge->setProperty("status", status);
    repolish(badge);
}

OrderAgeLabel::OrderAgeLabel(QJsonObject order, const Clock &clock, Ms interval, QWidget *parent)
    : QLabel(parent), m_order(std::move(order)), m_clock(clock)
{
    setObjectName(u"orderAge"_s);
    setProperty("role", u"age"_s);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &OrderAgeLabel::redraw);
    redraw();
}

void OrderAgeLabel::setOrder(QJsonObject order)
{
    m_order = std::move(order);
    redraw();
}

void OrderAgeLabel::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    redraw();
    m_timer.start();
}

void OrderAgeLabel::hideEvent(QHideEvent *event)
{
    QLabel::hideEvent(event);
    m_timer.stop();
}

void OrderAgeLabel::redraw()
{
    setText(orderElapsed(m_order, m_clock.now()));
    setToolTip(orderDate(m_order.value(u"createdAt"_s)));
}

BusinessDialog::BusinessDialog(QWidget *parent) : QDialog(parent)
{
    setModal(true);
    dialogRegistry().append(this);
}

BusinessDialog::~BusinessDialog()
{
    m_dying = true;
    dialogRegistry().removeAll(this);
    // A waiting caller is always answered, even if the dialog goes away under it.
    if (!m_closedEmitted) {
        m_closedEmitted = true;
        Q_EMIT closed();
    }
}

void BusinessDialog::finish(QVariant value)
{
    if (m_closing)
        return;
    m_value = std::move(value);
    _beginClose();
}

void BusinessDialog::dismiss()
{
    if (m_closing)
        return;
    m_value.reset();
    _beginClose();
}

void BusinessDialog::closeNow()
{
    if (m_transition)
        m_transition->stop();
    if (!m_closing)
        m_value.reset();
    m_closing = true;
    _endClose();
}

void BusinessDialog::dismissRequested()
{
    if (m_sending || !closeAllowed())
        return;
    dismiss();
}

void BusinessDialog::reject()
{
    dismissRequested();
}

void BusinessDialog::closeEvent(QCloseEvent *event)
{
    if (m_closedEmitted) {
        event->accept();
        return;
    }
    event->ignore();
    if (!m_closing)
        dismissRequested();
}

QCoro::Task<> BusinessDialog::submit(QVariant value)
{
    if (m_closing || m_sending)
        co_return;
    if (!m_sender) {
        finish(std::move(value));
        co_return;
    }
    QPointer<BusinessDialog> self(this);
    m_sending = true;
    if (m_refusal)
        m_refusal->hide();
    sendingChanged(true);
    const Sender sender = m_sender;
    auto sent = sender(value);
    const SendOutcome outcome = co_await std::move(sent);
    if (!self || m_closing)
        co_return;
    m_sending = false;
    sendingChanged(false);
    if (outcome.done)
        finish(std::move(value));
    else if (!outcome.refusal.isEmpty())
        showRefusal(outcome.refusal);
    else
        dismiss();
}

void BusinessDialog::addSendShortcut(QAbstractButton *button)
{
    for (const QKeySequence &keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible())
                button->click();
        });
    }
    const QString hint =
        button->toolTip().isEmpty() ? u"Ctrl+Enter"_s : button->toolTip() + u" • Ctrl+Enter"_s;
    button->setToolTip(hint);
}

void BusinessDialog::sendingChanged(bool sending)
{
    setCursor(sending ? Qt::BusyCursor : Qt::ArrowCursor);
    if (sending) {
        m_heldButtons.clear();
        for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
            if (button->isEnabled() && qobject_cast<QPushButton *>(button)) {
                button->setEnabled(false);
                m_heldButtons.append(button);
            }
        }
        return;
    }
    for (const QPointer<QAbstractButton> &button : std::as_const(m_heldButtons)) {
        if (button)
            button->setEnabled(true);
    }
    m_heldButtons.clear();
}

void BusinessDialog::showRefusal(const QString &message)
{
    if (!m_refusal) {
        m_refusal = makeLabel({}, u"error"_s, this);
        m_refusal->setObjectName(u"dialogRefusal"_s);
        m_refusal->setWordWrap(true);
        // Above the row of buttons, which every dialog's column ends with.
        if (auto *column = qobject_cast<QBoxLayout *>(layout()))
            column->insertWidget(std::max(0, column->count() - 1), m_refusal);
    }
    m_refusal->setText(message);
    m_refusal->setAccessibleName(message);
    m_refusal->show();
    QAccessibleEvent said(m_refusal, QAccessible::Alert);
    QAccessible::updateAccessibility(&said);
}

void BusinessDialog::_beginClose()
{
    m_closing = true;
    // The dialog leaves at once and a picture of it fades where it stood: a modal dialog
    // still shown, fading or not, would keep every press from the window behind it, which may
    // already offer the next step (the receipt right after a hand-over).
    if (isVisible()) {
        auto *picture = new QLabel(parentWidget(), Qt::Tool | Qt::FramelessWindowHint |
                                                       Qt::WindowTransparentForInput |
                                                       Qt::WindowDoesNotAcceptFocus);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->setAttribute(Qt::WA_ShowWithoutActivating);
        picture->setPixmap(grab());
        picture->setGeometry(geometry());
        connect(this, &QObject::destroyed, picture, &QObject::deleteLater);
        m_fading = picture;
        picture->show();
        hide();
    }
    auto *transition = new QVariantAnimation(this);
    m_transition = transition;
    transition->setStartValue(1.0);
    transition->setEndValue(0.0);
    transition->setDuration(kClosingTransitionMs);
    connect(transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (m_fading)
            m_fading->setWindowOpacity(v.toDouble());
    });
    connect(transition, &QVariantAnimation::finished, this, &BusinessDialog::_endClose);
    transition->start(QAbstractAnimation::DeleteWhenStopped);
}

void BusinessDialog::_endClose()
{
    if (m_closedEmitted)
        return;
    m_closedEmitted = true;
    dialogRegistry().removeAll(this);
    delete m_fading;
    QDialog::done(m_value ? QDialog::Accepted : QDialog::Rejected);
    Q_EMIT closed();
}

QList<BusinessDialog *> openBusinessDialogs()
{
    return dialogRegistry();
}

QCoro::Task<std::optional<QVariant>> businessDialog(QWidget *context, BusinessDialog *dialog)
{
    QPointer<BusinessDialog> guard(dialog);
    if (context && !dialog->parentWidget())
        dialog->setParent(context->window(), dialog->windowFlags() | Qt::Dialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->open();
    co_await qCoro(dialog, &BusinessDialog::closed);
    std::optional<QVariant> value;
    if (guard) {
        value = guard->value();
        if (!guard->dying())
            guard->deleteLater();
    }
    co_return value;
}

namespace {

class ConfirmDialog final : public BusinessDialog
{
public:
    ConfirmDialog(const QString &title, const QString &message, bool enterKeeps, QWidget *parent)
        : BusinessDialog(parent)
    {
        setObjectName(u"confirmDialog"_s);
        setWindowTitle(title);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 18);
        column->setSpacing(14);
        auto *heading = makeLabel(title, u"title"_s, this);
        heading->setObjectName(u"confirmTitle"_s);
        column->addWidget(heading);
        auto *text = makeLabel(message, {}, this);
        text->setObjectName(u"confirmMessage"_s);
        text->setWordWrap(true);
        text->setMaximumWidth(420);
        column->addWidget(text);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *back = makeButton(u"رجوع"_s, u"text"_s, u"confirmBack"_s, this);
        auto *ok = makeButton(u"تأكيد"_s, u"filled"_s, u"confirmOk"_s, this);
        row->addWidget(back);
        row->addWidget(ok);
        column->addLayout(row);
        connect(back, &QPushButton::clicked, this, [this] { finish(false); });
        connect(ok, &QPushButton::clicked, this, [this] { finish(true); });
        (enterKeeps ? back : ok)->setDefault(true);
    }
};

} // namespace

QCoro::Task<bool> confirm(QWidget *context, QString title, QString message, bool enterKeeps)
{
    auto *dialog =
        new ConfirmDialog(title, message, enterKeeps, context ? context->window() : nullptr);
    const auto answer = co_await businessDialog(context, dialog);
    co_return answer && answer->toBool();
}

} // namespace selvaro::ui
