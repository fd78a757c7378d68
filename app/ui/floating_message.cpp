#include "ui/floating_message.h"

#include "ui/builders.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace selvaro::ui {

using namespace Qt::Literals::StringLiterals;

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
    static quint64 shownCount = 0;
    // A message shown again keeps its place in the stack.
    if (!m_visible)
        m_shownAt = ++shownCount;
    m_visible = true;
    if (durationMs > 0)
        m_timer.start(durationMs);
    else
        m_timer.stop();
    reposition();
    show();
    raise();
    repositionOthers(this);
}

void FloatingMessage::repositionOthers(const FloatingMessage *shown)
{
    if (QWidget *window = shown->window()) {
        for (FloatingMessage *other : window->findChildren<FloatingMessage *>()) {
            if (other != shown && other->m_visible)
                other->reposition();
        }
    }
}

void FloatingMessage::restyle()
{
    const auto &theme = ui::currentTheme();
    // The inverse surface, as floating messages are drawn over the page.
    setStyleSheet(
        u"QFrame#floatingMessage { background: %1; border-radius: 12px; }"
        u" QLabel { color: %2; } QPushButton { color: %3; }"_s.arg(
            ui::cssColor(theme.onSurface), ui::cssColor(theme.surface),
            ui::cssColor(theme.dark ? theme.primary.darker(140) : theme.primaryContainer)));
    m_close->setIcon(icons::icon(icons::close, theme.surface, 20));
    m_close->setToolTip(u"إغلاق"_s);
    m_close->setAccessibleName(m_close->toolTip());
}

void FloatingMessage::removeMessage()
{
    m_timer.stop();
    m_visible = false;
    m_onAction = {};
    hide();
    repositionOthers(this);
}

QString FloatingMessage::text() const
{
    return m_visible ? m_text->text() : QString();
}

namespace {

class KeepClearWatcher final : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Resize &&
            type != QEvent::Move)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        for (FloatingMessage *message : widget->window()->findChildren<FloatingMessage *>()) {
            if (message->isVisible())
                message->reposition();
        }
        return false;
    }
};

} // namespace

void FloatingMessage::keepClear(QWidget *widget)
{
    widget->setProperty(kKeepClearProperty, true);
    widget->installEventFilter(new KeepClearWatcher(widget));
}

void FloatingMessage::reposition()
{
    QWidget *host = parentWidget();
    const int width = std::min(640, host->width() - 48);
    const int height =
        std::max(52, heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
    QRect place((host->width() - width) / 2, host->height() - height - 24, width, height);
    QList<QRect> kept;
    for (QWidget *clear : host->findChildren<QWidget *>()) {
        if (clear->property(kKeepClearProperty).toBool() && clear->isVisibleTo(host))
            kept.append(QRect(clear->mapTo(host, QPoint(0, 0)), clear->size()));
    }
    QWidget *window = host->window();
    for (const FloatingMessage *other : window->findChildren<FloatingMessage *>()) {
        if (other != this && other->m_visible && other->isVisible() &&
            other->m_shownAt < m_shownAt)
            kept.append(QRect(host->mapFrom(window, other->mapTo(window, QPoint(0, 0))),
                              other->size()));
    }
    // Moving above one may bring it onto another: once more for every move.
    for (qsizetype moves = 0; moves <= kept.size(); ++moves) {
        const auto over = std::find_if(kept.cbegin(), kept.cend(),
                                       [&place](const QRect &r) { return r.intersects(place); });
        if (over == kept.cend() || place.top() <= 0)
            break;
        place.moveBottom(std::max(height, over->top() - 8));
    }
    setGeometry(place);
}

bool FloatingMessage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_visible)
        reposition();
    return QFrame::eventFilter(watched, event);
}

} // namespace selvaro::ui
