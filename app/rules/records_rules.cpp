/*
 * Turns chat and pharmacy profile JSON into titles, filtered lists, form fields and a request
 * body, and checks the typed texts in between. The results depend on the arguments alone; the only
 * static data are compiled patterns. A profile edit runs from profileForm through the field checks
 * to profilePayload, which trims the texts but does not repeat the name, phone or range checks.
 */
#include "rules/records_rules.h"

#include "common/json_fields.h"
#include "rules/order_format.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace selvaro::records {

using namespace Qt::Literals::StringLiterals;


QString chatTitle(const QJsonObject &chat)
{
    const QString name = textOf(chat, u"patientName"_s).trimmed();
    return name.isEmpty() ? u"المريض"_s : name;
}

QList<QJsonObject> filterChats(const QList<QJsonObject> &chats, const QString &search)
{
    // The search is not trimmed, so spaces in it have to match too.
    const QString needle = search.toLower();
    if (needle.isEmpty())
        return chats;
    QList<QJsonObject> out;
    for (const QJsonObject &chat : chats) {
        if (textOf(chat, u"patientName"_s).toLower().contains(needle))
            out.append(chat);
    }
    return out;
}

QString openChatTitle(const QList<QJsonObject> &chats, const QString &chatId)
{
    for (const QJsonObject &chat : chats) {
        if (textOf(chat, u"id"_s) == chatId)
            return chatTitle(chat);
    }
    return u"المريض"_s;
}

namespace {

// Finds U+0000 to U+001F except line feed and tab, and U+007F to U+009F; a carriage return counts.
bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7f && u < 0xa0))
            return true;
    }
    return false;
}

} // namespace

bool sendableReply(const QString &reply)
{
    // Trimming comes first, so a carriage return at the end does not block the reply while one
    // inside does. size() counts UTF-16 units: a character beyond U+FFFF uses two of the 2000.
    const QString text = reply.trimmed();
    return !text.isEmpty() && text.size() <= kReplyMaxLength && !hasControlCharacters(text);
}

// An empty or overlong reply gives no message here, though sendableReply refuses it.
QString replyProblem(const QString &reply)
{
    return hasControlCharacters(reply.trimmed()) ? u"لا يمكن إرسال رسالة تحتوي على رموز تحكم."_s
                                                 : QString();
}

QString validatePharmacyName(const QString &text)
{
    return text.trimmed().size() < 2 ? u"أدخل اسم الصيدلية"_s : QString();
}

QString validatePharmacyPhone(const QString &text)
{
    static const QRegularExpression pattern(u"^[+\\d ()-]{6,30}$"_s);
    return pattern.match(text.trimmed()).hasMatch() ? QString() : u"أدخل رقم هاتف صحيحًا"_s;
}

namespace {

QString bound(double value)
{
    return QString::number(value, 'f', 1);
}

std::optional<double> finiteNumber(const QString &text)
{
    bool ok = false;
    const double value = desk::digits(text.trimmed()).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

QString validateCoord(const QString &text, bool otherBlank, double minimum, double maximum)
{
    // Two blank fields mean no location and pass; a blank beside a filled one goes on to the
    // number check.
    if (text.trimmed().isEmpty() && otherBlank)
        return {};
    const auto value = finiteNumber(text);
    if (value && *value >= minimum && *value <= maximum)
        return {};
    return u"قيمة غير صالحة ("_s + bound(minimum) + u".."_s + bound(maximum) + u")"_s;
}

std::optional<std::pair<double, double>> pastedCoordinates(const QString &text)
{
    // The pattern is not anchored: "@32.8872,13.1913,15z" gives 32.8872 and 13.1913. Only the
    // first pair is tried, so one out of range gives none even if a good pair follows.
    static const QRegularExpression pair(
        u"(-?\\d+(?:\\.\\d+)?)\\s*[,،\\s]\\s*(-?\\d+(?:\\.\\d+)?)"_s);
    const QRegularExpressionMatch match = pair.match(desk::digits(text));
    if (!match.hasMatch())
        return std::nullopt;
    bool okLat = false, okLng = false;
    const double lat = match.captured(1).toDouble(&okLat);
    const double lng = match.captured(2).toDouble(&okLng);
    if (!okLat || !okLng || lat < -90 || lat > 90 || lng < -180 || lng > 180)
        return std::nullopt;
    return std::make_pair(lat, lng);
}

QString coordText(double value)
{
    return QString::number(value, 'f', 6);
}

ProfileForm profileForm(const QJsonObject &profile)
{
    ProfileForm form;
    form.name = textOf(profile, u"name"_s);
    form.phone = textOf(profile, u"phone"_s);
    form.city = textOf(profile, u"city"_s);
    form.address = textOf(profile, u"address"_s);
    form.openingHours = textOf(profile, u"openingHours"_s);
    // Only a literal false closes the pharmacy; a missing value counts as open.
    form.isOpen = profile.value(u"isOpen"_s) != QJsonValue(false);
    const QJsonValue location = profile.value(u"location"_s);
    if (location.isObject()) {
        const QJsonValue lat = location.toObject().value(u"lat"_s);
        const QJsonValue lng = location.toObject().value(u"lng"_s);
        // Both must be JSON numbers, or both fields stay empty; half a location is never shown.
        if (lat.isDouble() && lng.isDouble()) {
            form.latitude = coordText(lat.toDouble());
            form.longitude = coordText(lng.toDouble());
        }
    }
    return form;
}

QJsonObject profilePayload(const ProfileForm &form, const QJsonObject &original)
{
    // Pass as original the profile the edit started from, since its version is the one expected.
    // Without "updateVersion" the value is Undefined and QJsonObject leaves the key out.
    QJsonObject body{
        {u"name"_s, form.name.trimmed()},
        {u"phone"_s, form.phone.trimmed()},
        {u"city"_s, form.city.trimmed()},
        {u"address"_s, form.address.trimmed()},
        {u"openingHours"_s, form.openingHours.trimmed()},
        {u"isOpen"_s, form.isOpen},
        {u"expectedUpdateVersion"_s, original.value(u"updateVersion"_s)},
    };
    const auto lat = finiteNumber(form.latitude);
    const auto lng = finiteNumber(form.longitude);
    // A single 0 is allowed: 0 and 13 are sent, 0 and 0 are not. Leaving out the location does not
    // stop the other fields.
    if (!form.latitude.trimmed().isEmpty() && !form.longitude.trimmed().isEmpty() && lat && lng
        && !(*lat == 0.0 && *lng == 0.0))
        body.insert(u"location"_s, QJsonObject{{u"lat"_s, *lat}, {u"lng"_s, *lng}});
    return body;
}

} // namespace selvaro::records
