// The update banner's texts, buttons and browser address.
#include "records_fixture.h"
#include "shell/update_banner.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace selvaro;
using namespace selvaro::test;
using namespace Qt::Literals::StringLiterals;

TEST(UpdateBannerAddress, OnlyHttpsAddressesOpen)
{
    const QString page = u"https://selvaro.example/download"_s;
    const struct {
        QJsonObject offer;
        QString opened;
    } cases[] = {
        {QJsonObject{{"downloadUrl", "https://a.example/x"}, {"webUrl", "https://b.example/y"}}, u"https://a.example/x"_s},
        {QJsonObject{{"webUrl", " https://b.example/y "}}, u"https://b.example/y"_s},
        {QJsonObject{}, page},
        {QJsonObject{{"webUrl", "http://b.example/y"}}, QString()},
        {QJsonObject{{"downloadUrl", "javascript:alert(1)"}}, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shell::UpdateBanner::browserAddress(c.offer, page), c.opened);
}

TEST_F(RecordsBackend, TheBannerFollowsTheUpdateState)
{
    shell::UpdateBanner banner(*ws, *updates, settings().downloadUrl);
    EXPECT_TRUE(banner.isHidden());
    auto *later = banner.findChild<QPushButton *>(u"updateLater"_s);
    auto *install = banner.findChild<QPushButton *>(u"updateInstall"_s);
    auto *browser = banner.findChild<QPushButton *>(u"updateBrowser"_s);

    workspace::UpdateState state;
    state.availableUpdate = QJsonObject{{"version", "1.5.12"}};
    ws->setUpdate(state);
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(banner.text(), u"يتوفر تحديث سحابي جديد لبرنامج سلفارو للصيدليات (1.5.12): تحسينات وميزات جديدة."_s);
    EXPECT_TRUE(browser->isHidden());

    state.installingUpdate = true;
    state.updateProgress = 0.426;
    ws->setUpdate(state);
    EXPECT_EQ(banner.text(), u"جارٍ تنزيل والتحقق من التحديث (1.5.12)… 43%"_s);
    EXPECT_FALSE(later->isEnabled());
    EXPECT_FALSE(install->isEnabled());
    EXPECT_EQ(install->text(), u"جارٍ التحديث…"_s);
    EXPECT_EQ(banner.findChild<QProgressBar *>()->value(), 426);

    state.installingUpdate = false;
    state.updateError = workspace::UpdateTexts::fingerprintMismatch;
    ws->setUpdate(state);
    EXPECT_FALSE(browser->isHidden());
    EXPECT_EQ(banner.findChild<QLabel *>(u"updateError"_s)->text(), workspace::UpdateTexts::fingerprintMismatch);
    EXPECT_TRUE(install->isEnabled());

    later->click();
    EXPECT_TRUE(ws->update().updateDismissed);
    EXPECT_TRUE(banner.isHidden());
}
