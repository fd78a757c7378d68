// The commerce sections against the local back end: clearance decisions with their version
// check, shortage reports and their withdrawal, the period and the filters over loaded pages.
#include "commerce/pharmacy_commerce.h"
#include "rules/commerce_rules.h"
#include "support/event_loop.h"
#include "support/online_workspace.h"
#include "ui/business_dialog.h"

#include <QComboBox>
#include <QJsonArray>
#include <QListView>
#include <QPushButton>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using selvaro::commerce::CommerceSection;
using selvaro::commerce::PharmacyCommerce;
using selvaro::test::waitUntil;

namespace {

class CommerceTest : public selvaro::test::OnlineWorkspaceTest
{
protected:
    std::unique_ptr<PharmacyCommerce> open(CommerceSection section)
    {
        auto screen = std::make_unique<PharmacyCommerce>(*ws, services->services, section);
        screen->resize(1000, 800);
        screen->show();
        EXPECT_TRUE(idle(*screen));
        return screen;
    }
    static bool idle(PharmacyCommerce &s)
    {
        return waitUntil([&] { return !s.loading() && !s.rows().isEmpty(); });
    }
    // Answers the decision dialog with its approve button.
    static bool approve()
    {
        QPushButton *ok = nullptr;
        waitUntil([&] {
            for (auto *d : selvaro::ui::openBusinessDialogs())
                ok = ok ? ok : d->findChild<QPushButton *>(u"decisionApprove"_s);
            return ok != nullptr;
        });
        if (ok)
            ok->click();
        return ok != nullptr;
    }
    static void loadAll(PharmacyCommerce &s)
    {
        while (!s.cursor().isEmpty()) {
            const auto before = s.rows().size();
            s.load(true);
            waitUntil([&] { return !s.loading() && s.rows().size() > before; });
        }
    }
};

TEST_F(CommerceTest, AClearanceDecisionWithAStaleVersionIsAbortedAndAFreshOneApplies)
{
    auto screen = open(CommerceSection::clearance);
    loadAll(*screen);
    QJsonObject target;
    for (const QJsonObject &row : screen->shownRows()) {
        EXPECT_NE(row.value(u"duvo"_s).toObject().value(u"risk_level"_s).toString(), u"SAFE"_s);
        if (target.isEmpty() && row.contains(u"updateVersion"_s))
            target = row;
    }
    ASSERT_FALSE(target.isEmpty());
    QJsonObject stale = target;
    stale.insert(u"updateVersion"_s, u"stale-version"_s);
    screen->decision(stale, u"quarantine"_s);
    ASSERT_TRUE(approve());
    ASSERT_TRUE(waitUntil([&] { return !ws->errorMessage().isEmpty(); }));
    EXPECT_EQ(ws->errorMessage(),
              u"تغيّر هذا الصنف على الخادم بعد فتحه؛ أعد تحميله وراجع التعديلات ثم احفظ مجدداً."_s);
    ASSERT_TRUE(settled());

    screen->decision(target, u"quarantine"_s);
    ASSERT_TRUE(approve());
    ASSERT_TRUE(waitUntil([&] {
        return ws->lastResult() && ws->lastResult()->value(u"decision"_s) == u"quarantine"_s;
    }));
    EXPECT_TRUE(ws->errorMessage().isEmpty()) << qPrintable(ws->errorMessage());
    // The screen reloads: the quarantined item has no offer and is no longer active.
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
}

TEST_F(CommerceTest, DismissingTheDecisionDialogSendsNothing)
{
    auto screen = open(CommerceSection::offers);
    ASSERT_FALSE(screen->shownRows().isEmpty());
    const auto before = ws->lastResult();
    screen->decision(screen->shownRows().first(), u"remove-offer"_s);
    ASSERT_TRUE(waitUntil([&] { return !selvaro::ui::openBusinessDialogs().isEmpty(); }));
    selvaro::ui::openBusinessDialogs().first()->dismiss();
    ASSERT_TRUE(waitUntil([&] { return selvaro::ui::openBusinessDialogs().isEmpty(); }));
    selvaro::test::spin(100ms);
    EXPECT_EQ(ws->lastResult(), before);
    for (const QJsonObject &row : screen->shownRows())
        EXPECT_TRUE(row.value(u"hasOffer"_s).toBool());
}

TEST_F(CommerceTest, AShortageReportIsDeclaredAndWithdrawn)
{
    auto screen = open(CommerceSection::demand);
    const QJsonObject row = screen->rows().first();
    const QString name = row.value(u"name"_s).toString();
    ASSERT_FALSE(selvaro::commerce::isReportedUnavailable(row, screen->unavailable()));
    screen->toggleAvailability(row);
    ASSERT_TRUE(waitUntil([&] {
        return selvaro::commerce::isReportedUnavailable(row, screen->unavailable()) &&
               !screen->loading();
    }));
    auto *list = screen->findChild<QListView *>(u"commerceList"_s);
    list->setCurrentIndex(list->model()->index(0, 0));
    auto *button = screen->findChild<QPushButton *>(u"commerceAvailability"_s);
    EXPECT_EQ(button->text(), u"إزالة بلاغ النقص"_s);
    ASSERT_TRUE(settled());
    button->click();
    ASSERT_TRUE(waitUntil([&] {
        return !selvaro::commerce::isReportedUnavailable(row, screen->unavailable()) &&
               !screen->loading();
    }));
    EXPECT_EQ(button->text(), u"إعلان نقص"_s);
    EXPECT_EQ(screen->rows().first().value(u"name"_s).toString(), name);
}

TEST_F(CommerceTest, ThePeriodReloadsAndFiltersWorkOnTheLoadedPages)
{
    auto demand = open(CommerceSection::demand);
    auto *period = demand->findChild<QComboBox *>(u"commercePeriod"_s);
    ASSERT_EQ(period->count(), 3);
    EXPECT_EQ(period->itemText(0), u"آخر 7 أيام"_s);
    demand->setPeriod(7);
    EXPECT_TRUE(demand->loading());
    EXPECT_TRUE(demand->rows().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !demand->loading(); }));
    EXPECT_EQ(demand->period(), 7);

    auto products = open(CommerceSection::products);
    loadAll(*products);
    for (const QString &filter : QStringList{u"all"_s, u"cosmetics"_s, u"mother_baby"_s}) {
        products->setFilter(filter);
        EXPECT_FALSE(products->shownRows().isEmpty()) << qPrintable(filter);
        for (const QJsonObject &row : products->shownRows())
            EXPECT_TRUE(filter == u"all" ? row.value(u"productType"_s).toString() != u"medicine"
                                         : row.value(u"productType"_s).toString() == filter);
    }
}

TEST_F(CommerceTest, ARefreshDuringANextPageDropsTheLatePage)
{
    auto screen = open(CommerceSection::offers);
    ASSERT_FALSE(screen->cursor().isEmpty());
    const auto firstPage = screen->rows().size();
    backend().admin("POST", u"faults/path"_s,
                    {{u"path"_s, u"stock-insights"_s}, {u"delayMs"_s, 300}, {u"times"_s, 1}});
    screen->load(true);
    ASSERT_TRUE(screen->loading());
    screen->load(true);   // ignored while the page loads
    screen->load();       // a full load supersedes it
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
    selvaro::test::spin(400ms);   // the late page arrives meanwhile and is dropped
    EXPECT_EQ(screen->rows().size(), firstPage);
    EXPECT_FALSE(screen->loading());
}

} // namespace
