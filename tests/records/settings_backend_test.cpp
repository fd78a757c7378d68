// The pharmacy settings screen against the local back end: saving, a stale version, a staff
// account's read-only form and the checks that keep a bad form from being sent.
#include "records/pharmacy_settings.h"
#include "records_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace selvaro;
using namespace selvaro::test;
using namespace Qt::Literals::StringLiterals;

namespace {

class SettingsBackend : public RecordsBackend
{
protected:
    QLineEdit *field(records::PharmacySettings &s, const QString &key)
    {
        return s.findChild<QLineEdit *>(key + u"Field"_s);
    }
    QString error(records::PharmacySettings &s, const QString &key)
    {
        return s.findChild<QLabel *>(key + u"Error"_s)->text();
    }
    int profileActions()
    {
        int count = 0;
        for (const auto &r : backend().admin("GET", u"actions"_s).value("rows").toArray())
            count += r.toObject().value("action").toString() == u"profile";
        return count;
    }
};

} // namespace

TEST_F(SettingsBackend, SavesTheProfileTwiceAndARejectedFormSendsNothing)
{
    signIn(0, backend().pharmacyId(0, 0));
    records::PharmacySettings screen(*ws);
    ASSERT_TRUE(screen.editable());
    const int before = profileActions();

    field(screen, u"phone"_s)->setText(u"12a"_s);
    field(screen, u"latitude"_s)->setText(u"32.5"_s);
    field(screen, u"longitude"_s)->clear();
    EXPECT_FALSE(QCoro::waitFor(screen.save()));
    EXPECT_EQ(error(screen, u"phone"_s), u"أدخل رقم هاتف صحيحًا"_s);
    EXPECT_EQ(error(screen, u"longitude"_s), u"قيمة غير صالحة (-180.0..180.0)"_s);
    EXPECT_EQ(profileActions(), before);

    field(screen, u"phone"_s)->setText(u"+218 91 000 1111"_s);
    screen.findChild<QLineEdit *>(u"pasteCoordinates"_s)->setText(u"https://maps.example/@32.1,13.25,15z"_s);
    EXPECT_EQ(field(screen, u"longitude"_s)->text(), u"13.250000"_s);
    field(screen, u"name"_s)->setText(u"  صيدلية الشفاء الجديدة  "_s);
    screen.findChild<QCheckBox *>(u"acceptingOrders"_s)->setChecked(false);
    ASSERT_TRUE(QCoro::waitFor(screen.save())) << qPrintable(ws->errorMessage());
    EXPECT_EQ(ws->profile().value("name").toString(), u"صيدلية الشفاء الجديدة"_s);
    EXPECT_EQ(ws->profile().value("isOpen"), QJsonValue(false));
    EXPECT_EQ(ws->profile().value("location").toObject().value("lat").toDouble(), 32.1);
    EXPECT_EQ(screen.original().value("updateVersion"), ws->profile().value("updateVersion"));

    // The next save sends the new version and is accepted too.
    field(screen, u"openingHours"_s)->setText(u"9–23"_s);
    ASSERT_TRUE(QCoro::waitFor(screen.save())) << qPrintable(ws->errorMessage());
    EXPECT_EQ(ws->profile().value("openingHours").toString(), u"9–23"_s);
}

TEST_F(SettingsBackend, ASaveConfirmedWhileARefreshRunsLetsTheNextSaveThrough)
{
    signIn(0, backend().pharmacyId(0, 0));
    records::PharmacySettings screen(*ws);
    // A refresh is under way when the save is confirmed, so the save's own refresh waits for
    // it: the version the next save sends must come from the save's reply.
    backend().admin("POST", u"faults/path"_s,
                    QJsonObject{{"path", "profile"}, {"method", "GET"}, {"delayMs", 1500}, {"times", 1}});
    auto running = ws->refresh({workspace::Resource::profile});
    spin(std::chrono::milliseconds(100));
    field(screen, u"openingHours"_s)->setText(u"8–22"_s);
    ASSERT_TRUE(QCoro::waitFor(screen.save())) << qPrintable(ws->errorMessage());
    EXPECT_EQ(ws->profile().value("openingHours").toString(), u"8–22"_s);
    EXPECT_EQ(screen.original().value("updateVersion"), ws->profile().value("updateVersion"));
    EXPECT_TRUE(ws->profile().value("editable").toBool());

    field(screen, u"openingHours"_s)->setText(u"9–23"_s);
    ASSERT_TRUE(QCoro::waitFor(screen.save())) << qPrintable(ws->errorMessage());
    QCoro::waitFor(running);
    ASSERT_TRUE(waitUntil([&] { return ws->profile().value("openingHours").toString() == u"9–23"_s; }));
}

TEST_F(SettingsBackend, AStaleVersionIsRefusedAndTheFormKeepsItsText)
{
    signIn(0, backend().pharmacyId(0, 1));
    records::PharmacySettings stale(*ws);
    {
        // Someone else saves first.
        records::PharmacySettings other(*ws);
        field(other, u"city"_s)->setText(u"بنغازي"_s);
        ASSERT_TRUE(QCoro::waitFor(other.save())) << qPrintable(ws->errorMessage());
    }
    field(stale, u"city"_s)->setText(u"طرابلس"_s);
    EXPECT_FALSE(QCoro::waitFor(stale.save()));
    EXPECT_EQ(ws->profile().value("city").toString(), u"بنغازي"_s);
    EXPECT_EQ(field(stale, u"city"_s)->text(), u"طرابلس"_s);
}

TEST_F(SettingsBackend, AStaffAccountSeesTheFormReadOnly)
{
    // The second account is staff of the first account's second pharmacy.
    signIn(1, backend().pharmacyId(0, 1));
    records::PharmacySettings screen(*ws);
    EXPECT_FALSE(screen.editable());
    for (const QString &key : {u"name"_s, u"phone"_s, u"city"_s, u"address"_s, u"openingHours"_s,
                               u"latitude"_s, u"longitude"_s})
        EXPECT_TRUE(field(screen, key)->isReadOnly()) << qPrintable(key);
    EXPECT_FALSE(screen.findChild<QCheckBox *>(u"acceptingOrders"_s)->isEnabled());
    EXPECT_FALSE(screen.findChild<QPushButton *>(u"saveProfile"_s)->isEnabled());
    EXPECT_EQ(screen.findChild<QLineEdit *>(u"pasteCoordinates"_s), nullptr);
    EXPECT_FALSE(QCoro::waitFor(screen.save()));
}
