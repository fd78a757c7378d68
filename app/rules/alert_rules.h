#pragma once

#include "channel/standard_codec.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The rules of the desk's live alerts that need no widgets: what the floating message says,
// which tone the host is asked for, what a host failure is told as, and what the live alert
// banner shows for an alert.
namespace selvaro::desk {

// "إشعار جديد (3): title", or "وصلت 3 إشعارات جديدة" when the title is blank.
QString alertAnnouncement(int count, const QString &firstTitle);

// The stored tone unless it is "auto"; for "auto", "brand" for a test and otherwise the tone
// the workspace chose for the latest news.
QString chooseAlertTone(const QString &storedTone, bool test, const QString &workspaceTone);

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
struct AlertBannerText {
    QString orderId;   // trimmed; empty when the alert names no order as text
    QString notificationId;
    QString patient;
    QString code;      // "#123XYZ" or empty
    QString heading;
    QString body;      // trimmed
    bool alarming = false; // "cancel" or "safety" in the type
};
AlertBannerText alertBannerText(const QJsonObject &alert, const QList<QJsonObject> &orders);

} // namespace selvaro::desk
