#include "desk/desk_widgets.h"

#include "desk/alert_rules.h"
#include "desk/presentation.h"
#include "shell/icons.h"
#include "shell/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;
namespace icons = shell::icons;

void ElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    setToolTip(text);
    _elide();
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    _elide();
}

void ElidedLabel::_elide()
{
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width()));
    if (shown != text())
        QLabel::setText(shown);
}

LiveStatusPill::LiveStatusPill(int pulseIntervalMs, int pulseTransitionMs, bool pulse, QWidget *parent)
    : QAbstractButton(parent), m_pulseWanted(pulse)
{
    setObjectName(u"livePill"_s);
    setCursor(Qt::PointingHandCursor);
    m_pulse.setInterval(pulseIntervalMs);
    m_glowAnimation = new QVariantAnimation(this);
    m_glowAnimation->setDuration(pulseTransitionMs);
    connect(m_glowAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_glow = v.toReal();
        update();
    });
    connect(&m_pulse, &QTimer::timeout, this, [this] {
        m_glowOn = !m_glowOn;
        m_glowAnimation->stop();
        m_glowAnimation->setStartValue(m_glow);
        m_glowAnimation->setEndValue(m_glowOn ? 1.0 : 0.0);
        m_glowAnimation->start();
    });
    setState(false, std::nullopt);
}

void LiveStatusPill::setState(bool live, const std::optional<QDateTime> &lastFullLoad)
{
    QString label = live ? u"بث حي مباشر"_s : u"متصل الآن"_s;
    if (lastFullLoad) {
        const QTime t = lastFullLoad->toLocalTime().time();
        label += u" • "_s + QString::number(t.hour()).rightJustified(2, u'0') + u':'
            + QString::number(t.minute()).rightJustified(2, u'0');
    }
    setToolTip(live ? u"بث مباشر متزامن لحظيًا مع الخادم"_s
                    : u"متصل بالخادم بنظام الحماية التلقائية للطلبات"_s);
    if (label != text()) {
        setText(label);
        updateGeometry();
        update();
    }
}

QSize LiveStatusPill::sizeHint() const
{
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    return {QFontMetrics(f).horizontalAdvance(text()) + 52, 40};
}

void LiveStatusPill::paintEvent(QPaintEvent *)
{
    const auto &theme = shell::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(1, 3, -1, -3);
    QPainterPath path;
    path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    QColor fill = theme.live;
    fill.setAlphaF(isEnabled() ? (underMouse() ? 0.18 : 0.12) : 0.06);
    painter.fillPath(path, fill);
    QColor border = theme.live;
    border.setAlphaF(0.45);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal dotX = rtl ? pill.right() - 18 : pill.left() + 14;
    const QPointF centre(dotX + 4.5, pill.center().y());
    if (m_glow > 0) {
        // The glow: blur 8, spread 2, 55% at full strength.
        for (int i = 8; i >= 1; --i) {
            QColor g = theme.live;
            g.setAlphaF(0.55 * m_glow * (1.0 - i / 9.0) / 3.0);
            painter.setPen(Qt::NoPen);
            painter.setBrush(g);
            painter.drawEllipse(centre, 4.5 + 2 + i * 0.6, 4.5 + 2 + i * 0.6);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.live);
    painter.drawEllipse(centre, 4.5, 4.5);

    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(isEnabled() ? theme.onSurface : theme.outline);
    const QRectF textBox = rtl ? pill.adjusted(10, 0, -30, 0) : pill.adjusted(30, 0, -10, 0);
    painter.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
}

void LiveStatusPill::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    if (m_pulseWanted)
        m_pulse.start();
}

void LiveStatusPill::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    m_pulse.stop();
}

FloatingMessage::FloatingMessage(QWidget *parent) : QFrame(parent)
{
    setObjectName(u"floatingMessage"_s);
    setProperty("banner", u"snack"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 6, 8, 6);
    row->setSpacing(8);
    m_text = new QLabel(this);
    m_text->setObjectName(u"floatingMessageText"_s);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    m_action = makeButton({}, u"text"_s, u"floatingMessageAction"_s, this);
    row->addWidget(m_action);
    m_close = new QToolButton(this);
    m_close->setObjectName(u"floatingMessageClose"_s);
    m_close->setProperty("kind", u"icon"_s);
    row->addWidget(m_close);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FloatingMessage::removeMessage);
    connect(m_action, &QPushButton::clicked, this, [this] {
        auto action = m_onAction;
        removeMessage();
        if (action)
            action();
    });
    connect(m_close, &QToolButton::clicked, this, &FloatingMessage::removeMessage);
    parent->installEventFilter(this);
    hide();
}

void FloatingMessage::showMessage(const QString &text, int durationMs, const QString &actionText,
                                  std::function<void()> action)
{
    m_text->setText(text);
    m_onAction = std::move(action);
    m_action->setText(actionText);
    m_action->setVisible(!actionText.isEmpty());
    restyle();
    m_visible = true;
    if (durationMs > 0)
        m_timer.start(durationMs);
    else
        m_timer.stop();
    reposition();
    show();
    raise();
}

void FloatingMessage::restyle()
{
    const auto &theme = shell::currentTheme();
    // The inverse surface, as floating messages are drawn over the page.
    setStyleSheet(u"QFrame#floatingMessage { background: %1; border-radius: 12px; }"
                  u" QLabel { color: %2; } QPushButton { color: %3; }"_s
                      .arg(shell::cssColor(theme.onSurface), shell::cssColor(theme.surface),
                           shell::cssColor(theme.dark ? theme.primary.darker(140) : theme.primaryContainer)));
    m_close->setIcon(icons::icon(icons::close, theme.surface, 20));
    m_close->setToolTip(u"إغلاق"_s);
}

void FloatingMessage::removeMessage()
{
    m_timer.stop();
    m_visible = false;
    m_onAction = {};
    hide();
}

QString FloatingMessage::text() const
{
    return m_visible ? m_text->text() : QString();
}

void FloatingMessage::reposition()
{
    QWidget *host = parentWidget();
    const int width = std::min(640, host->width() - 48);
    const int height = std::max(52, heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
    setGeometry((host->width() - width) / 2, host->height() - height - 24, width, height);
}

bool FloatingMessage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_visible)
        reposition();
    return QFrame::eventFilter(watched, event);
}

LiveAlertBanner::LiveAlertBanner(workspace::PharmacyWorkspace &workspace, OpenOrder openOrder,
                                 std::function<void()> showNotifications, QWidget *parent)
    : QFrame(parent)
    , m_workspace(workspace)
    , m_openOrder(std::move(openOrder))
    , m_showNotifications(std::move(showNotifications))
{
    setObjectName(u"liveAlertBanner"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(12);
    m_bell = new QLabel(this);
    m_bell->setObjectName(u"liveAlertBell"_s);
    m_bell->setFixedSize(40, 40);
    row->addWidget(m_bell, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *headingRow = new QHBoxLayout;
    headingRow->setSpacing(8);
    m_heading = new ElidedLabel(this);
    m_heading->setObjectName(u"liveAlertHeading"_s);
    m_heading->setProperty("role", u"strong"_s);
    headingRow->addWidget(m_heading, 1);
    m_more = makeLabel({}, u"chip"_s, this);
    m_more->setObjectName(u"liveAlertMore"_s);
    headingRow->addWidget(m_more, 0);
    texts->addLayout(headingRow);
    m_body = makeLabel({}, u"subtitle"_s, this);
    m_body->setObjectName(u"liveAlertBody"_s);
    m_body->setWordWrap(true);
    texts->addWidget(m_body);
    row->addLayout(texts, 1);

    m_open = makeButton(u"فتح الطلب"_s, u"filled"_s, u"alertOpenOrder"_s, this);
    m_all = makeButton(u"كل الإشعارات"_s, u"text"_s, u"alertAllNotifications"_s, this);
    m_read = makeButton(u"تمت القراءة"_s, u"text"_s, u"alertMarkRead"_s, this);
    m_close = new QToolButton(this);
    m_close->setObjectName(u"alertClose"_s);
    m_close->setProperty("kind", u"icon"_s);
    m_close->setToolTip(u"إخفاء التنبيه"_s);
    for (QWidget *w : {static_cast<QWidget *>(m_open), static_cast<QWidget *>(m_all),
                       static_cast<QWidget *>(m_read), static_cast<QWidget *>(m_close)})
        row->addWidget(w, 0, Qt::AlignVCenter);

    connect(m_open, &QPushButton::clicked, this, [this] {
        if (!m_orderId.isEmpty() && m_openOrder)
            m_openOrder(m_orderId, m_notificationId);
    });
    connect(m_all, &QPushButton::clicked, this, [this] {
        if (m_showNotifications)
            m_showNotifications();
    });
    connect(m_read, &QPushButton::clicked, this, [this] {
        if (m_notificationId.isEmpty() || !m_workspace.canAct())
            return;
        m_workspace.mutate(u"notification-read"_s,
                           QJsonObject{{u"notificationId"_s, m_notificationId}});
    });
    connect(m_close, &QToolButton::clicked, this,
            [this] { m_workspace.dismissAlert(m_notificationId); });
}

void LiveAlertBanner::setAlert(const QJsonObject &alert, int moreCount)
{
    m_alert = alert;
    const AlertBannerText t = alertBannerText(alert, m_workspace.orders());
    m_orderId = t.orderId;
    m_notificationId = t.notificationId;
    // The order code reads left to right inside the Arabic heading.
    QString shown = t.heading;
    if (!t.code.isEmpty())
        shown.replace(t.code, QChar(0x2066) + t.code + QChar(0x2069));
    m_heading->setFullText(shown);
    m_headingText = t.heading;
    m_more->setText(u"+"_s + QString::number(moreCount) + u" تنبيهات أخرى"_s);
    m_more->setVisible(moreCount > 0);
    // At most two lines of the body.
    m_body->setText(t.body);
    m_body->setMaximumHeight(m_body->fontMetrics().lineSpacing() * 2 + 2);
    m_body->setVisible(!t.body.isEmpty());
    m_open->setVisible(!t.orderId.isEmpty());
    m_open->setEnabled(m_workspace.phase() == workspace::ConnectionPhase::online);
    m_read->setVisible(!t.notificationId.isEmpty());
    m_read->setEnabled(m_workspace.canAct());
    if (t.alarming != m_alarming || property("banner").isNull()) {
        m_alarming = t.alarming;
        restyle();
    }
}

QString LiveAlertBanner::heading() const
{
    return m_headingText;
}

void LiveAlertBanner::restyle()
{
    const auto &theme = shell::currentTheme();
    setProperty("banner", m_alarming ? u"error"_s : u"primary"_s);
    style()->unpolish(this);
    style()->polish(this);
    const QColor badge = m_alarming ? theme.error : theme.primary;
    const QColor onBadge = m_alarming ? theme.onError : theme.onPrimary;
    icons::setGlyph(m_bell, icons::notificationsActive, 22, onBadge);
    m_bell->setStyleSheet(m_bell->styleSheet()
                          + u"background: %1; border-radius: 20px;"_s.arg(shell::cssColor(badge)));
    m_close->setIcon(icons::icon(icons::close, theme.onSurfaceVariant, 20));
}

} // namespace selvaro::desk
