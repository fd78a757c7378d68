#include "desk/pharmacy_notifications.h"

#include "common/json_fields.h"
#include "desk/desk_paint.h"
#include "rules/alert_rules.h"
#include "common/arabic_count.h"
#include "rules/order_desk_rules.h"
#include "rules/order_format.h"
#include "ui/builders.h"
#include "ui/icons.h"
#include "ui/record_list.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;
using workspace::ConnectionPhase;
using workspace::PharmacyWorkspace;

namespace {

constexpr int kCardMargin = 5;
constexpr int kPadding = 12;
constexpr int kBadge = 36;
constexpr int kButtonWidth = 112;
constexpr int kButtonHeight = 30;
constexpr int kLine = 24;
constexpr int kBodyLines = 3;

// One piece of the title line: text or a tag, placed left to right and wrapped; the row
// mirrors the boxes for right to left afterwards.
struct Piece {
    enum Kind { title, patient, code, status, count, fresh } kind;
    QString text;
    QRect box;
};

struct CardLayout {
    QRect card, badge, content, body, date;
    QList<Piece> pieces;
};

QFont titleFont(const QFont &base, bool unread)
{
    QFont f = base;
    f.setPixelSize(15);
    f.setWeight(unread ? QFont::Bold : QFont::Medium);
    return f;
}

QFont tagFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(12);
    f.setBold(true);
    return f;
}

QFont bodyFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(13);
    return f;
}

CardLayout layOut(const NotificationCardView &v, const QRect &row, const QFont &font)
{
    CardLayout l;
    l.card = row.adjusted(kCardMargin, kCardMargin, -kCardMargin, -kCardMargin);
    l.badge = QRect(l.card.left() + kPadding, l.card.top() + kPadding, kBadge, kBadge);
    const int contentLeft = l.badge.right() + 1 + kPadding;
    const int contentRight = l.card.right() - kPadding - kButtonWidth - kPadding;
    l.content = QRect(contentLeft, l.card.top() + kPadding - 2,
                      std::max(40, contentRight - contentLeft), 0);

    const QFontMetrics title(titleFont(font, v.unread));
    const QFontMetrics tag(tagFont(font));
    QList<Piece> pieces;
    pieces.append({Piece::title, v.title, {}});
    if (!v.patient.isEmpty())
        pieces.append({Piece::patient, u"• "_s + v.patient, {}});
    if (!v.code.isEmpty())
        pieces.append({Piece::code, v.code, {}});
    if (!v.status.isEmpty())
        pieces.append({Piece::status, statusLabel(v.status), {}});
    if (v.eventCount > 1)
        pieces.append({Piece::count, counted(v.eventCount, orderUpdatesNoun()), {}});
    if (v.unread)
        pieces.append({Piece::fresh, u"جديد"_s, {}});
    int x = l.content.left();
    int y = l.content.top();
    for (Piece &p : pieces) {
        const bool text = p.kind == Piece::title || p.kind == Piece::patient;
        int w = text ? title.horizontalAdvance(p.text) + 4 : tag.horizontalAdvance(p.text) + 16;
        w = std::min(w, l.content.width());
        if (x > l.content.left() && x + w > l.content.left() + l.content.width()) {
            x = l.content.left();
            y += kLine + 2;
        }
        p.box = text ? QRect(x, y, w, kLine) : QRect(x, y + 2, w, kLine - 4);
        x += w + 6;
    }
    l.pieces = pieces;
    const QFontMetrics body(bodyFont(font));
    const int bodyTop = y + kLine + 4;
    int bodyHeight = 0;
    if (!v.body.isEmpty()) {
        const QRect needed =
            body.boundingRect(QRect(0, 0, l.content.width(), 10000), Qt::TextWordWrap, v.body);
        bodyHeight = std::min(needed.height(), body.lineSpacing() * kBodyLines);
    }
    l.body = QRect(l.content.left(), bodyTop, l.content.width(), bodyHeight);
    l.date = QRect(l.content.left(), l.body.bottom() + 1 + (bodyHeight ? 2 : 0), l.content.width(),
                   body.lineSpacing());
    l.content.setBottom(l.date.bottom());
    return l;
}

int cardHeight(const CardLayout &l)
{
    const int content = l.date.bottom() - l.card.top() + 1 + kPadding;
    const int buttons = kPadding + 2 * kButtonHeight + 6 + kPadding;
    return std::max({content, buttons, kPadding * 2 + kBadge}) + 2 * kCardMargin;
}

NotificationCardView viewOf(const QModelIndex &index)
{
    const auto *model = qobject_cast<const NotificationsListModel *>(index.model());
    const QJsonObject row = index.data(NotificationsListModel::RecordRole).value<QJsonObject>();
    return notificationCardView(row, model ? model->orderFor(row) : nullptr);
}

QString accessibleText(const NotificationCardView &v)
{
    QStringList parts{v.title};
    if (!v.patient.isEmpty())
        parts.append(v.patient);
    if (!v.code.isEmpty())
        parts.append(v.code);
    if (!v.status.isEmpty())
        parts.append(statusLabel(v.status));
    if (v.unread)
        parts.append(u"جديد"_s);
    if (!v.body.isEmpty())
        parts.append(v.body);
    parts.append(v.date);
    return parts.join(u" • "_s);
}

} // namespace

// ---- model ----

void NotificationsListModel::setOrders(const QList<QJsonObject> &orders)
{
    QHash<QString, QJsonObject> byId;
    byId.reserve(orders.size());
    for (const QJsonObject &order : orders) {
        const QJsonValue id = order.value(u"id"_s);
        if (id.isString())
            byId.insert(id.toString(), order); // the last record is the newest
    }
    m_orders = std::move(byId);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

const QJsonObject *NotificationsListModel::orderFor(const QJsonObject &notification) const
{
    const QString id = notificationOrderId(notification);
    if (id.isEmpty())
        return nullptr;
    const auto it = m_orders.constFind(id);
    return it == m_orders.cend() ? nullptr : &*it;
}

QJsonObject NotificationsListModel::rowAt(int row) const
{
    return row >= 0 && row < records().size() ? records().at(row) : QJsonObject();
}

QVariant NotificationsListModel::recordData(const QJsonObject &record, int role) const
{
    switch (role) {
    case OrderRole: {
        const QJsonObject *order = orderFor(record);
        return order ? QVariant::fromValue(*order) : QVariant();
    }
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return accessibleText(notificationCardView(record, orderFor(record)));
    default:
        return {};
    }
}

// ---- delegate ----

QRect NotificationCardDelegate::buttonRect(const QRect &row, Qt::LayoutDirection direction,
                                           Button button)
{
    const QRect card = row.adjusted(kCardMargin, kCardMargin, -kCardMargin, -kCardMargin);
    const int top = card.top() + kPadding + (button == Button::read ? kButtonHeight + 6 : 0);
    const QRect ltr(card.right() - kPadding - kButtonWidth + 1, top, kButtonWidth, kButtonHeight);
    if (direction == Qt::RightToLeft)
        return QRect(row.left() + row.right() - ltr.right(), ltr.top(), ltr.width(), ltr.height());
    return ltr;
}

QSize NotificationCardDelegate::sizeHint(const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    const NotificationCardView v = viewOf(index);
    const QRect row(0, 0, std::max(360, option.rect.width()), 1000);
    return {option.rect.width(), cardHeight(layOut(v, row, option.font))};
}

void NotificationCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const auto &t = ui::currentTheme();
    const NotificationCardView v = viewOf(index);
    const ui::RowLayout row(option);
    const CardLayout l = layOut(v, row.row, option.font);
    const auto place = [&row](QRect box) { return row.place(box); };
    const QColor colour = v.alarming ? t.error : v.unread ? t.primary : t.onSurfaceVariant;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The card: raised and tinted while unread, flat and plain once read.
    const QRectF card = QRectF(place(l.card)).adjusted(0.75, 0.75, -0.75, -0.75);
    if (v.unread) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(t.outline, 0.18));
        painter->drawRoundedRect(card.translated(0, 2), 14, 14);
        painter->setBrush(t.surface);
        painter->drawRoundedRect(card, 14, 14);
        painter->setBrush(v.alarming ? t.errorContainer : withAlpha(t.primaryContainer, 0.35));
        painter->setPen(QPen(colour, 1.5));
    } else {
        painter->setBrush(option.state & QStyle::State_MouseOver ? t.surfaceContainer : t.surface);
        painter->setPen(QPen(t.outlineVariant, 1));
    }
    painter->drawRoundedRect(card, 14, 14);

    // The round badge.
    const QRect badge = place(l.badge);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withAlpha(colour, 0.14));
    painter->drawEllipse(badge);
    painter->setFont(icons::font(20));
    painter->setPen(colour);
    painter->drawText(badge, Qt::AlignCenter,
                      icons::text(v.alarming ? icons::priorityHigh
                                  : v.unread ? icons::notificationsActive
                                             : icons::notificationsNone));

    // The title line.
    const QFont title = titleFont(option.font, v.unread);
    const QFont tag = tagFont(option.font);
    for (const Piece &p : l.pieces) {
        const QRect box = place(p.box);
        switch (p.kind) {
        case Piece::title:
        case Piece::patient:
            painter->setFont(title);
            painter->setPen(t.onSurface);
            painter->drawText(box, Qt::AlignVCenter | row.start,
                              QFontMetrics(title).elidedText(p.text, Qt::ElideRight, box.width()));
            break;
        case Piece::code: {
            QPainterPath path;
            path.addRoundedRect(box, 6, 6);
            painter->fillPath(path, t.surfaceContainerHigh);
            painter->setFont(tag);
            painter->setPen(t.onSurfaceVariant);
            // Order codes read left to right in every layout.
            painter->drawText(box, Qt::AlignCenter, leftToRight(p.text));
            break;
        }
        case Piece::status: {
            QPainterPath path;
            path.addRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
            painter->fillPath(path, badgeBackground(v.status));
            painter->setFont(tag);
            painter->setPen(badgeText(v.status));
            painter->drawText(box, Qt::AlignCenter, p.text);
            break;
        }
        case Piece::count:
        case Piece::fresh: {
            QPainterPath path;
            path.addRoundedRect(box, 6, 6);
            painter->fillPath(path, withAlpha(p.kind == Piece::fresh ? colour : t.outline, 0.16));
            painter->setFont(tag);
            painter->setPen(p.kind == Piece::fresh ? colour : t.onSurfaceVariant);
            painter->drawText(box, Qt::AlignCenter, p.text);
            break;
        }
        }
    }

    // Body and date.
    const QFont body = bodyFont(option.font);
    painter->setFont(body);
    painter->setPen(t.onSurfaceVariant);
    if (!v.body.isEmpty())
        painter->drawText(place(l.body), row.start | Qt::AlignTop | Qt::TextWordWrap,
                          shownMessage(v.body));
    painter->drawText(place(l.date), row.start | Qt::AlignVCenter, v.date);

    // The buttons.
    const auto drawButton = [&](Button which, const QString &text) {
        const QRect box = buttonRect(option.rect, option.direction, which);
        QPainterPath path;
        path.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
        const QColor ink = m_canAct ? t.primary : withAlpha(t.onSurface, 0.38);
        painter->setPen(
            QPen(m_canAct ? withAlpha(t.primary, 0.6) : withAlpha(t.onSurface, 0.12), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
        painter->setFont(tag);
        painter->setPen(ink);
        painter->drawText(box, Qt::AlignCenter, text);
    };
    if (v.showOpen)
        drawButton(Button::open, u"عرض الطلب"_s);
    if (v.showRead)
        drawButton(Button::read, u"تمت القراءة"_s);
    painter->restore();
}

bool NotificationCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *,
                                           const QStyleOptionViewItem &option,
                                           const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !m_canAct)
        return false;
    const NotificationCardView v = viewOf(index);
    const QPoint at = mouse->position().toPoint();
    if (v.showOpen && buttonRect(option.rect, option.direction, Button::open).contains(at)) {
        Q_EMIT buttonClicked(index, Button::open);
        return true;
    }
    if (v.showRead && buttonRect(option.rect, option.direction, Button::read).contains(at)) {
        Q_EMIT buttonClicked(index, Button::read);
        return true;
    }
    return false;
}

// ---- panel ----

PharmacyNotifications::PharmacyNotifications(PharmacyWorkspace &workspace, OpenOrder openOrder,
                                             QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_openOrder(std::move(openOrder))
{
    setObjectName(u"pharmacyNotifications"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    auto *heading = ui::makeLabel(u"طلبات جديدة • موافقة المريض • إلغاء الطلب • متابعة البلاغات"_s,
                                  u"subtitle"_s, this);
    heading->setObjectName(u"notificationsHeading"_s);
    heading->setWordWrap(true);
    texts->addWidget(heading);
    m_count = ui::makeLabel({}, u"muted"_s, this);
    m_count->setObjectName(u"notificationsUnreadNote"_s);
    m_count->setWordWrap(true);
    texts->addWidget(m_count);
    header->addLayout(texts, 1);
    m_all = ui::makeButton({}, u"tonal"_s, u"notificationsAllChip"_s, this);
    m_unread = ui::makeButton({}, u"tonal"_s, u"notificationsUnreadChip"_s, this);
    for (QPushButton *chip : {m_all, m_unread}) {
        chip->setCheckable(true);
        header->addWidget(chip, 0, Qt::AlignVCenter);
    }
    // Whichever way a chip is toggled (a click, Space, or a screen reader's toggle action),
    // the one turned on chooses; turning the chosen one off leaves it chosen.
    connect(m_all, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            setUnreadOnly(false);
        else
            sync();
    });
    connect(m_unread, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            setUnreadOnly(true);
        else
            sync();
    });
    m_markAll =
        ui::makeButton(u"تعليم الكل كمقروء"_s, u"filled"_s, u"notificationsMarkAll"_s, this);
    setGlyph(m_markAll, icons::doneAll, GlyphRole::onPrimary, 18);
    connect(m_markAll, &QPushButton::clicked, this,
            [this] { m_workspace.markAllNotificationsRead(); });
    header->addWidget(m_markAll, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_model = new NotificationsListModel(this);
    m_delegate = new NotificationCardDelegate;
    m_list = ui::makeRecordList(u"notificationsList"_s, u"الإشعارات"_s, m_model, m_delegate, this);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    connect(m_delegate, &NotificationCardDelegate::buttonClicked, this,
            [this](const QModelIndex &index, NotificationCardDelegate::Button button) {
                const QJsonObject row = m_model->rowAt(index.row());
                if (button == NotificationCardDelegate::Button::open)
                    openNotification(row);
                else
                    markRead(row);
            });
    // From the keyboard (Enter) or a double click, a card opens its order; its two buttons are
    // also in its menu (the context-menu key on the current card).
    connect(m_list, &QListView::activated, this,
            [this](const QModelIndex &index) { openNotification(m_model->rowAt(index.row())); });
    ui::attachRowMenu(m_list, u"notificationRowMenu"_s, [this](QMenu &menu, const QModelIndex &index) {
        const NotificationCardView v = viewOf(index);
        const QJsonObject row = m_model->rowAt(index.row());
        const bool canAct = m_delegate->canAct();
        if (v.showOpen)
            menu.addAction(u"عرض الطلب"_s, this, [this, row] { openNotification(row); })
                ->setEnabled(canAct);
        if (v.showRead)
            menu.addAction(u"تمت القراءة"_s, this, [this, row] { markRead(row); })
                ->setEnabled(canAct);
    });
    ui::chooseRowsBySelection(m_list);
    m_older = ui::makeButton(u"تحميل إشعارات أقدم"_s, u"text"_s, u"notificationsOlder"_s, this);
    setGlyph(m_older, icons::expandMore, GlyphRole::primary, 18);
    connect(m_older, &QPushButton::clicked, this, [this] { m_workspace.moreNotifications(); });
    auto *listBox = new QWidget(this);
    auto *listColumn = new QVBoxLayout(listBox);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->addWidget(m_list, 1);
    listColumn->addWidget(m_older);
    m_empty = ui::makeLabel({}, u"muted"_s, this);
    m_empty->setObjectName(u"notificationsEmpty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(listBox);
    m_stack->addWidget(m_empty);
    column->addWidget(ui::panel(m_stack, this), 1);

    connect(&m_workspace, &PharmacyWorkspace::notificationsChanged, this,
            &PharmacyNotifications::sync);
    connect(&m_workspace, &PharmacyWorkspace::ordersChanged, this,
            [this] { m_model->setOrders(m_workspace.orders()); });
    connect(&m_workspace, &PharmacyWorkspace::actionsChanged, this,
            &PharmacyNotifications::_syncEnabled);
    connect(&m_workspace, &PharmacyWorkspace::phaseChanged, this,
            &PharmacyNotifications::_syncEnabled);
    m_model->setOrders(m_workspace.orders());
    sync();
}

void PharmacyNotifications::restyle()
{
    restyleGlyphs(this);
}

void PharmacyNotifications::setUnreadOnly(bool unreadOnly)
{
    m_unreadOnly = unreadOnly;
    sync();
}

void PharmacyNotifications::openNotification(const QJsonObject &notification)
{
    const NotificationCardView v = notificationCardView(notification, nullptr);
    if (v.orderId.isEmpty() || !m_workspace.canAct() || !m_openOrder)
        return;
    m_openOrder(v.orderId, v.unread ? v.id : QString());
}

void PharmacyNotifications::markRead(const QJsonObject &notification)
{
    const NotificationCardView v = notificationCardView(notification, nullptr);
    if (!v.unread || !m_workspace.canAct())
        return;
    m_workspace.mutate(workspace::Action::notificationRead, QJsonObject{{u"notificationId"_s, v.id}});
}

void PharmacyNotifications::sync()
{
    const auto &all = m_workspace.notifications();
    const int unread = m_workspace.unreadNotifications();
    m_count->setText(notificationsHeaderCount(unread));
    m_all->setText(u"الكل ("_s + QString::number(all.size()) + u')');
    m_unread->setText(u"غير المقروءة ("_s + QString::number(unread) + u')');
    {
        const QSignalBlocker quietAll(m_all), quietUnread(m_unread);
        m_all->setChecked(!m_unreadOnly);
        m_unread->setChecked(m_unreadOnly);
    }
    // The selected chip stands out.
    for (QPushButton *chip : {m_all, m_unread}) {
        const QString kind = chip->isChecked() ? u"filled"_s : u"tonal"_s;
        if (chip->property("kind").toString() != kind) {
            chip->setProperty("kind", kind);
            ui::repolish(chip);
        }
    }
    m_markAll->setVisible(unread > 0);

    QList<QJsonObject> shown;
    if (m_unreadOnly) {
        for (const QJsonObject &n : all) {
            if (!isTrue(n, u"read"_s))
                shown.append(n);
        }
    } else {
        shown = all;
    }
    const bool canPage = !m_unreadOnly && !m_workspace.notificationsCursor().isEmpty();
    ui::keepTopRow(m_list, [&] { m_model->setRows(shown); });
    m_older->setVisible(canPage);
    if (!shown.isEmpty() || canPage) {
        m_stack->setCurrentIndex(0);
    } else {
        m_empty->setText(m_unreadOnly ? u"لا توجد إشعارات غير مقروءة حاليًا"_s
                                      : u"لا توجد إشعارات لهذه الصيدلية"_s);
        m_stack->setCurrentIndex(1);
    }
    _syncEnabled();
}

void PharmacyNotifications::_syncEnabled()
{
    const bool canAct = m_workspace.canAct();
    m_markAll->setEnabled(canAct);
    m_older->setEnabled(m_workspace.phase() == ConnectionPhase::online);
    if (m_delegate->canAct() != canAct) {
        m_delegate->setCanAct(canAct);
        m_list->viewport()->update();
    }
}

} // namespace selvaro::desk
