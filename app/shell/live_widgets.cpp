#include "shell/live_widgets.h"

#include "rules/alert_rules.h"
#include "common/arabic_count.h"
#include "rules/order_format.h"
#include "ui/builders.h"
#include "ui/elided_label.h"
#include "ui/icons.h"
#include "ui/theme.h"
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

namespace selvaro::shell {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;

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
        // The time of day in Libya, like every time the desk shows.
        label += u" • "_s + libyaDateTime(*lastFullLoad).section(u' ', 1);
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
    const auto &theme = ui::currentTheme();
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
    m_heading = new ui::ElidedLabel(this);
    m_heading->setObjectName(u"liveAlertHeading"_s);
    m_heading->setProperty("role", u"strong"_s);
    headingRow->addWidget(m_heading, 1);
    m_more = ui::makeLabel({}, u"chip"_s, this);
    m_more->setObjectName(u"liveAlertMore"_s);
    headingRow->addWidget(m_more, 0);
    texts->addLayout(headingRow);
    m_body = ui::makeLabel({}, u"subtitle"_s, this);
    m_body->setObjectName(u"liveAlertBody"_s);
    m_body->setWordWrap(true);
    texts->addWidget(m_body);
    row->addLayout(texts, 1);

    m_open = ui::makeButton(u"فتح الطلب"_s, u"filled"_s, u"alertOpenOrder"_s, this);
    m_all = ui::makeButton(u"كل الإشعارات"_s, u"text"_s, u"alertAllNotifications"_s, this);
    m_read = ui::makeButton(u"تمت القراءة"_s, u"text"_s, u"alertMarkRead"_s, this);
    m_close = new QToolButton(this);
    m_close->setObjectName(u"alertClose"_s);
    m_close->setProperty("kind", u"icon"_s);
    m_close->setToolTip(u"إخفاء التنبيه"_s);
    m_close->setAccessibleName(m_close->toolTip());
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
        m_workspace.mutate(workspace::Action::notificationRead,
                           QJsonObject{{u"notificationId"_s, m_notificationId}});
    });
    connect(m_close, &QToolButton::clicked, this,
            [this] { m_workspace.dismissAlert(m_notificationId); });
}

void LiveAlertBanner::setAlert(const QJsonObject &alert, int moreCount)
{
    m_alert = alert;
    const desk::AlertBannerText t = desk::alertBannerText(alert, m_workspace.orders());
    m_orderId = t.orderId;
    m_notificationId = t.notificationId;
    m_heading->setFullText(t.shownHeading);
    m_headingText = t.heading;
    m_more->setText(desk::counted(moreCount, desk::moreAlertsNoun()));
    m_more->setVisible(moreCount > 0);
    // At most two lines of the body.
    m_body->setText(t.shownBody);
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
    const auto &theme = ui::currentTheme();
    setProperty("banner", m_alarming ? u"error"_s : u"primary"_s);
    style()->unpolish(this);
    style()->polish(this);
    const QColor badge = m_alarming ? theme.error : theme.primary;
    const QColor onBadge = m_alarming ? theme.onError : theme.onPrimary;
    icons::setGlyph(m_bell, icons::notificationsActive, 22, onBadge);
    m_bell->setStyleSheet(m_bell->styleSheet()
                          + u"background: %1; border-radius: 20px;"_s.arg(ui::cssColor(badge)));
    m_close->setIcon(icons::icon(icons::close, theme.onSurfaceVariant, 20));
}
} // namespace selvaro::shell
