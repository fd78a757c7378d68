#pragma once

#include "channel/standard_codec.h"
#include "common/alert_tone.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The rules of the desk's live alerts that need no widgets: what the floating message says,
// which tone the host is asked for, what a host failure is told as, and what the live alert
// banner shows for an alert.
namespace selvaro::desk {

// What a notification's "type" (the back end's text) tells: a chat message ("message" in it:
// the message tone, the tray's count) and alarming ("cancel" or "safety" in it: drawn in the
// error colour). Any other type, or none, is neither.
struct NotificationType {
    bool message = false;
    bool alarming = false;
};
NotificationType notificationType(const QJsonObject &notification);

// "إشعار جديد (3): title", or "وصلت 3 إشعارات جديدة" when the title is blank.
QString alertAnnouncement(int count, const QString &firstTitle);

// The chosen tone unless it is automatic; for automatic, the brand tone for a test and
// otherwise the tone the workspace chose for the latest news.
AlertTone chooseAlertTone(ToneChoice choice, bool test, AlertTone workspaceTone);

// How a call of the host's "alert" went.
enum class AlertCallOutcome { Played, MissingHandler, Failed };

// The Arabic message for a failed "alert" call; empty for a success. hostConnected is false
// when the application has no messenger to the host at all (no handler either).
QString alertFailureMessage(const channel::Reply &reply, bool hostConnected);
AlertCallOutcome alertCallOutcome(const channel::Reply &reply, bool hostConnected);

// The message after a test tone was played. The sound texts name the system the program
// runs on (platform_texts).
QString alertTestPlayedMessage();

// What the live alert banner shows for one alert.
// A notification's message as a right-to-left line shows it: a chat message arrives as
// "name: text", and each part keeps its own direction (a Latin question keeps its question
// mark at its end); any other message is one run of its own.
QString shownMessage(const QString &body);

struct AlertBannerText {
    QString orderId;   // trimmed; empty when the alert names no order as text
    QString notificationId;
    QString patient;
    QString code;      // "#123XYZ" or empty
    QString heading;
    QString body;      // trimmed
    // As the banner shows them in its right-to-left lines: the title, the patient's name and
    // the message keep their own direction as runs of their own, the code reads left to right.
    QString shownHeading;
    QString shownBody;
    bool alarming = false; // "cancel" or "safety" in the type
};
AlertBannerText alertBannerText(const QJsonObject &alert, const QList<QJsonObject> &orders);

// The desktop notification of one batch of live alerts, told from its first alert: the
// alert's title or "طلب جديد", the patient and the short order code, and the further alerts
// of the batch. The order and notification ids let its action open the order.
struct DesktopNoticeText {
    QString summary;
    QString body;
    QString orderId; // empty: the notification offers no action
    QString notificationId;
};
DesktopNoticeText desktopNoticeText(const QJsonObject &alert, const QList<QJsonObject> &orders,
                                    int batchCount);

// The tray icon's tooltip: the program's name, the new orders and the unread messages.
QString trayToolTip(int newOrders, int unreadMessages);
// Unread notifications that are chat messages ("message" in their type).
int unreadMessageNotifications(const QList<QJsonObject> &notifications);

} // namespace selvaro::desk
