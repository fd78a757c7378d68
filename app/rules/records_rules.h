#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The widget-free rules of the messages and pharmacy-settings screens.
namespace selvaro::records {

// ---- messages ----
inline constexpr int kReplyMaxLength = 2000;

// "patientName", or "المريض" when it is missing or blank.
QString chatTitle(const QJsonObject &chat);
// The loaded chats whose "patientName" contains the search text, ignoring letter case.
QList<QJsonObject> filterChats(const QList<QJsonObject> &chats, const QString &search);
// The chat's title as the conversation header shows it: the open chat's row, or "المريض".
QString openChatTitle(const QList<QJsonObject> &chats, const QString &chatId);

// Whether a reply goes out: 1 to 2000 characters once trimmed, and no control characters
// other than line breaks and tabs.
bool sendableReply(const QString &reply);
// The message shown under the reply field for control characters; empty otherwise.
QString replyProblem(const QString &reply);

// ---- pharmacy settings ----
// Field checks: the message shown under the field, empty when it passes.
QString validatePharmacyName(const QString &text);
QString validatePharmacyPhone(const QString &text);
// `otherBlank`: whether the other coordinate field is blank after trimming too.
QString validateCoord(const QString &text, bool otherBlank, double minimum, double maximum);

// The first pair of numbers in a pasted text or map link, when both lie in range.
std::optional<std::pair<double, double>> pastedCoordinates(const QString &text);
// A coordinate written with 6 decimals.
QString coordText(double value);

struct ProfileForm {
    QString name, phone, city, address, openingHours;
    bool isOpen = true;
    QString latitude, longitude;
};
// The form as the profile map holds it (empty fields when a value is missing).
ProfileForm profileForm(const QJsonObject &profile);
// The "profile" action's body (without "requestId"): the trimmed texts, "isOpen", the
// start copy's "updateVersion" and "location" only when both coordinates are numbers and
// not both 0.
QJsonObject profilePayload(const ProfileForm &form, const QJsonObject &original);

} // namespace selvaro::records
