#include "desk/notifications_overview.h"

#include "common/json_fields.h"
#include "rules/order_format.h"
#include "ui/presentation.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;

QVariant NotificationsListModel::data(const QModelIndex &index, int role) const
{
    const QJsonObject *record = recordAt(index);
    if (!record)
        return {};
    const QJsonObject &row = *record;
    if (role == RecordRole)
        return QVariant::fromValue(row);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return stringOf(row, u"title"_s);
    return {};
}

QSize NotificationRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), 64};
}

void NotificationRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const auto &theme = ui::currentTheme();
    const QJsonObject row = index.data(NotificationsListModel::RecordRole).value<QJsonObject>();
    const ui::RowLayout layout(option);
    const QRect r = layout.row;
    const bool unread = row.value(u"read"_s) != QJsonValue(true);
    const auto place = [&layout](QRect box) { return layout.place(box); };
    const Qt::Alignment start = layout.start;
    const Qt::Alignment end = layout.end;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, theme.surfaceContainer);
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), theme.outlineVariant);
    if (unread) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.primary);
        painter->drawEllipse(place(QRect(r.left() + 14, r.top() + 22, 8, 8)));
    }
    const QString orderId = stringOf(row, u"orderId"_s).trimmed();
    QFont small = option.font;
    small.setPixelSize(12);
    const QString code = orderId.isEmpty() ? QString() : notificationOrderCode(orderId);
    const int codeWidth = code.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(code) + 8;

    QFont title = option.font;
    title.setPixelSize(15);
    title.setBold(unread);
    painter->setFont(title);
    painter->setPen(theme.onSurface);
    const int textWidth = r.width() - 32 - 16 - codeWidth - 12;
    const QRect titleBox = place(QRect(r.left() + 32, r.top() + 10, textWidth, 22));
    painter->drawText(titleBox, start,
                      QFontMetrics(title).elidedText(stringOf(row, u"title"_s), Qt::ElideRight, titleBox.width()));
    QFont body = option.font;
    body.setPixelSize(13);
    painter->setFont(body);
    painter->setPen(theme.onSurfaceVariant);
    const QRect bodyBox = place(QRect(r.left() + 32, r.top() + 34, textWidth, 20));
    painter->drawText(bodyBox, start,
                      QFontMetrics(body).elidedText(stringOf(row, u"body"_s).trimmed(), Qt::ElideRight, bodyBox.width()));
    if (!code.isEmpty()) {
        painter->setFont(small);
        const QRect codeBox = place(QRect(r.right() - 16 - codeWidth, r.top() + 10, codeWidth, 22));
        painter->drawText(codeBox, end, QChar(0x2066) + code + QChar(0x2069));
    }
    painter->restore();
}

NotificationsOverview::NotificationsOverview(workspace::PharmacyWorkspace &workspace,
                                             OpenOrder openOrder, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_openOrder(std::move(openOrder))
{
    setObjectName(u"notificationsOverview"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_model = new NotificationsListModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(u"notificationsList"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new NotificationRowDelegate(m_list));
    ui::setUpRecordList(m_list);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        const QJsonObject row = index.data(NotificationsListModel::RecordRole).value<QJsonObject>();
        const QString orderId = stringOf(row, u"orderId"_s).trimmed();
        if (!orderId.isEmpty() && m_openOrder)
            m_openOrder(orderId, stringOf(row, u"id"_s).trimmed());
    });
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_list);
    m_stack->addWidget(new ui::EmptyPanel(u"لا توجد إشعارات."_s, ui::icons::notifications, this));
    column->addWidget(ui::panel(m_stack, this), 1);
    connect(&m_workspace, &workspace::PharmacyWorkspace::notificationsChanged, this,
            &NotificationsOverview::sync);
    sync();
}

void NotificationsOverview::sync()
{
    m_model->setRows(m_workspace.notifications());
    m_stack->setCurrentIndex(m_workspace.notifications().isEmpty() ? 1 : 0);
}

} // namespace selvaro::desk
