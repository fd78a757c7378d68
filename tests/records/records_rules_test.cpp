// The widget-free rules of the messages and pharmacy-settings screens.
#include "rules/records_rules.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace selvaro::records;
using namespace Qt::Literals::StringLiterals;

TEST(ChatRules, SearchIgnoresCaseAndOnlyLoadedChatsAreFound)
{
    // The third chat has no name, so it shows the fallback title, "the patient". An id that is not
    // in the list gets the same title.
    const QList<QJsonObject> chats = {QJsonObject{{"id", "a"}, {"patientName", "Salem ALI"}},
                                      QJsonObject{{"id", "b"}, {"patientName", u"سالم"_s}},
                                      QJsonObject{{"id", "c"}}};
    EXPECT_EQ(filterChats(chats, u"ali"_s).size(), 1);
    EXPECT_EQ(filterChats(chats, u"سال"_s).first().value("id"), "b");
    // An empty search text keeps all chats, including the one without a name.
    EXPECT_EQ(filterChats(chats, {}).size(), 3);
    EXPECT_EQ(chatTitle(chats.at(2)), u"المريض"_s);
    EXPECT_EQ(openChatTitle(chats, u"a"_s), u"Salem ALI"_s);
    EXPECT_EQ(openChatTitle(chats, u"zzz"_s), u"المريض"_s);
}

TEST(ChatRules, RepliesThatGoOut)
{
    // The two flags are separate. Blank and overlong texts are held back without a problem text,
    // while control characters also get one. Newline and tab are allowed, and U+0085 shows that
    // the C1 range is refused as well as the ASCII controls.
    const struct {
        QString text;
        bool sendable;
        bool controlMessage;
    } cases[] = {
        {u"  شكراً لك  "_s, true, false},
        {u"   \n\t "_s, false, false},
        {QString(2000, u'x'), true, false},
        {QString(2001, u'x'), false, false},
        {u"line one\nline two\twith a tab"_s, true, false},
        {u"bell\u0007here"_s, false, true},
        {u"escape\u001b[31m"_s, false, true},
        {u"c1\u0085control"_s, false, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sendableReply(c.text), c.sendable) << qPrintable(c.text.left(30));
        EXPECT_EQ(!replyProblem(c.text).isEmpty(), c.controlMessage) << qPrintable(c.text.left(30));
    }
}

TEST(SettingsRules, NameAndPhoneChecks)
{
    // The spaces are trimmed first, which leaves one letter, and that is too short for a name.
    EXPECT_EQ(validatePharmacyName(u"  ص  "_s), u"أدخل اسم الصيدلية"_s);
    EXPECT_TRUE(validatePharmacyName(u"صيدلية"_s).isEmpty());
    // The cases pin both ends of the length: 6 and 30 characters pass, 3 and 31 fail. Spaces,
    // plus, hyphen and brackets are accepted, letters are not.
    const struct {
        QString phone;
        bool ok;
    } phones[] = {
        {u"+218 91-123 (45)"_s, true}, {u"123456"_s, true}, {QString(30, u'1'), true},
        {u"123"_s, false},             {u"0912ab456"_s, false}, {QString(31, u'1'), false},
        {u""_s, false},                {u"  0912345678  "_s, true},
    };
    for (const auto &p : phones)
        EXPECT_EQ(validatePharmacyPhone(p.phone).isEmpty(), p.ok) << qPrintable(p.phone);
    EXPECT_EQ(validatePharmacyPhone(u"123"_s), u"أدخل رقم هاتف صحيحًا"_s);
}

TEST(SettingsRules, CoordinateChecks)
{
    // The flag says whether an empty field is acceptable; with false the message quotes the range
    // to one decimal.
    EXPECT_TRUE(validateCoord(u""_s, true, -90, 90).isEmpty());
    EXPECT_EQ(validateCoord(u""_s, false, -180, 180), u"قيمة غير صالحة (-180.0..180.0)"_s);
    EXPECT_EQ(validateCoord(u"91"_s, false, -90, 90), u"قيمة غير صالحة (-90.0..90.0)"_s);
    // The limits themselves are valid.
    EXPECT_TRUE(validateCoord(u"-90"_s, false, -90, 90).isEmpty());
    // Qt's number parsing accepts "inf" and "nan", so parsing alone would not reject them. A NaN
    // also compares false with both limits.
    EXPECT_FALSE(validateCoord(u"inf"_s, false, -90, 90).isEmpty());
    EXPECT_FALSE(validateCoord(u"nan"_s, false, -90, 90).isEmpty());
    EXPECT_TRUE(validateCoord(u"٣٢٫٥"_s, false, -90, 90).isEmpty());
}

TEST(SettingsRules, PastedCoordinates)
{
    // Comma, Arabic comma and space all separate the pair. From the map address the two numbers
    // after @ are taken and the 17 of "17z" is ignored. 95 exceeds the latitude limit of 90, and
    // 181 the longitude limit of 180.
    const struct {
        QString text;
        std::optional<std::pair<double, double>> pair;
    } cases[] = {
        {u"32.886363, 13.316717"_s, std::pair{32.886363, 13.316717}},
        {u"32.5،13.25"_s, std::pair{32.5, 13.25}},
        {u"32.5 13.25"_s, std::pair{32.5, 13.25}},
        {u"https://maps.example/place/@32.1234567,-13.5,17z"_s, std::pair{32.1234567, -13.5}},
        {u"95, 13"_s, std::nullopt},
        {u"32, 181"_s, std::nullopt},
        {u"no numbers"_s, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pastedCoordinates(c.text), c.pair) << qPrintable(c.text);
    EXPECT_EQ(coordText(13.3), u"13.300000"_s);
}

TEST(SettingsRules, ProfileFormAndPayload)
{
    // The phone is a number and isOpen a text, so the form has to cope with types it does not
    // expect.
    const QJsonObject profile{{"name", "Shifa"}, {"phone", 912345678}, {"isOpen", "no"},
                              {"location", QJsonObject{{"lat", 32.1}, {"lng", 13.2}}},
                              {"updateVersion", 7}};
    ProfileForm form = profileForm(profile);
    EXPECT_EQ(form.phone, u"912345678"_s);
    EXPECT_TRUE(form.isOpen);  // only false pauses the pharmacy
    EXPECT_EQ(form.latitude, u"32.100000"_s);
    // A latitude stored as text is not converted; the field stays empty.
    EXPECT_TRUE(profileForm(QJsonObject{{"location", QJsonObject{{"lat", "32"}, {"lng", 13}}}}).latitude.isEmpty());

    form.name = u"  Shifa  "_s;
    QJsonObject body = profilePayload(form, profile);
    EXPECT_EQ(body.value("name"), "Shifa");
    // The version the form was loaded with goes back as the expected one, so the back end can tell
    // when the profile has changed meanwhile.
    EXPECT_EQ(body.value("expectedUpdateVersion"), 7);
    EXPECT_EQ(body.value("location").toObject().value("lng").toDouble(), 13.2);

    // Zero for both, however written, counts as no location, and so does a pair with one half
    // missing; the key is then left out of the payload.
    form.latitude = u"0"_s;
    form.longitude = u"0.0"_s;
    EXPECT_FALSE(profilePayload(form, profile).contains("location"));
    form.longitude = u""_s;
    EXPECT_FALSE(profilePayload(form, profile).contains("location"));
}
