#include "rules/alert_rules.h"

#include "common/arabic_count.h"
#include "common/json_fields.h"
#include "platform/platform_texts.h"
#include "rules/order_format.h"

#include <QStringList>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;

NotificationType notificationType(const QJsonObject &notification)
{
    const QString type = stringOf(notification, u"type"_s);
    return {type.contains(u"message"_s), type.contains(u"cancel"_s) || type.contains(u"safety"_s)};
}

QString alertAnnouncement(int count, const QString &firstTitle)
{
    if (!firstTitle.trimmed().isEmpty())
        return u"إشعار جديد ("_s + QString::number(count) + u"): "_s + firstTitle;
    return desk::counted(count, desk::newNotificationsNoun());
}

AlertTone chooseAlertTone(ToneChoice choice, bool test, AlertTone workspaceTone)
{
    switch (choice) {
    case ToneChoice::brand:
        return AlertTone::brand;
    case ToneChoice::message:
        return AlertTone::message;
    case ToneChoice::automatic:
        break;
    }
    return test ? AlertTone::brand : workspaceTone;
}

QString alertTestPlayedMessage()
{
    return platform::soundTestPlayedText();
}

AlertCallOutcome alertCallOutcome(const channel::Reply &reply, bool hostConnected)
{
    if (!hostConnected || reply.kind == channel::Reply::Kind::NotImplemented)
        return AlertCallOutcome::MissingHandler;
    return reply.isSuccess() ? AlertCallOutcome::Played : AlertCallOutcome::Failed;
}

QString alertFailureMessage(const channel::Reply &reply, bool hostConnected)
{
    switch (alertCallOutcome(reply, hostConnected)) {
    case AlertCallOutcome::Played:
        return {};
    case AlertCallOutcome::MissingHandler:
        return platform::soundChannelMissingText();
    case AlertCallOutcome::Failed:
        break;
    }
    if (reply.code == u"audio-device")
        return platform::soundDeviceMissingText();
    if (reply.code == u"audio-resource")
        return platform::soundResourceMissingText();
    // "channel" is our own side's failure (an unreadable reply), not a code of the host.
    if (reply.code.isEmpty() || reply.code == u"channel")
        return platform::soundFailedText() + u"audio-channel"_s;
    return platform::soundFailedText() + reply.code;
}

QString shownMessage(const QString &body)
{
    const qsizetype colon = body.indexOf(u": "_s);
    if (colon <= 0)
        return isolated(body);
    return isolated(body.left(colon)) + u": "_s + isolated(body.mid(colon + 2).trimmed());
}

AlertBannerText alertBannerText(const QJsonObject &alert, const QList<QJsonObject> &orders)
{
    AlertBannerText t;
    t.orderId = stringOf(alert.value(u"orderId"_s)).trimmed();
    t.notificationId = stringOf(alert.value(u"id"_s)).trimmed();
    QJsonObject order;
    if (!t.orderId.isEmpty()) {
        for (const QJsonObject &row : orders) {
            if (stringOf(row.value(u"id"_s)) == t.orderId) {
                order = row;
                break;
            }
        }
    }
    const QJsonValue patient = alert.value(u"patientName"_s);
    t.patient = (patient.isString() ? patient.toString() : stringOf(order.value(u"patientName"_s)))
                    .trimmed();
    t.code = alertOrderCode(t.orderId);
    QString title = stringOf(alert.value(u"title"_s));
    if (title.trimmed().isEmpty())
        title = u"إشعار جديد"_s;
    t.heading = title;
    if (!t.patient.isEmpty())
        t.heading += u" • "_s + t.patient;
    if (!t.code.isEmpty())
        t.heading += u" ("_s + t.code + u')';
    t.body = stringOf(alert.value(u"body"_s)).trimmed();
    t.shownHeading = isolated(title);
    if (!t.patient.isEmpty())
        t.shownHeading += u" • "_s + isolated(t.patient);
    if (!t.code.isEmpty())
        t.shownHeading += u" ("_s + leftToRight(t.code) + u')';
    t.shownBody = shownMessage(t.body);
    t.alarming = notificationType(alert).alarming;
    return t;
}

DesktopNoticeText desktopNoticeText(const QJsonObject &alert, const QList<QJsonObject> &orders,
                                    int batchCount)
{
    const AlertBannerText banner = alertBannerText(alert, orders);
    DesktopNoticeText notice;
    const QString title = stringOf(alert.value(u"title"_s)).trimmed();
    notice.summary = title.isEmpty() ? u"طلب جديد"_s : title;
    QStringList line;
    if (!banner.patient.isEmpty())
        line.append(banner.patient);
    if (!banner.code.isEmpty())
        line.append(banner.code);
    QStringList lines;
    if (!line.isEmpty())
        lines.append(line.join(u" • "_s));
    if (batchCount > 1)
        lines.append(desk::counted(batchCount - 1, desk::moreAlertsNoun()));
    notice.body = lines.join(u'\n');
    notice.orderId = banner.orderId;
    notice.notificationId = banner.notificationId;
    return notice;
}

QString trayToolTip(int newOrders, int unreadMessages)
{
    return u"سلفارو\nطلبات جديدة: "_s + QString::number(newOrders) + u"\nرسائل غير مقروءة: "_s +
           QString::number(unreadMessages);
}

int unreadMessageNotifications(const QList<QJsonObject> &notifications)
{
    int count = 0;
    for (const QJsonObject &n : notifications) {
        if (!isTrue(n, u"read"_s) && notificationType(n).message)
            ++count;
    }
    return count;
}

} // namespace selvaro::desk
