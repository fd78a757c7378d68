// The finance screen's edge cases, as real widgets offscreen. Finance maps a real back end
// never sends come from the scripted gateway.
#include "commerce/finance_lines.h"
#include "commerce/finance_screen.h"
#include "common/clock.h"
#include "desk/scripted_gateway.h"
#include "support/event_loop.h"
#include "ui/empty_panel.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace selvaro;
using namespace Qt::Literals::StringLiterals;
using selvaro::workspace::Resource;

class FinanceScreenMaps : public ::testing::Test
{
protected:
    void open(const QJsonObject &finance)
    {
        gateway.replies[u"finance"_s] = finance;
        QCoro::waitFor(ws.reconnect());
        ASSERT_TRUE(gateway.stream);
        gateway.stream->push(u"heartbeat"_s);
        ASSERT_TRUE(test::waitUntil([&] { return ws.phase() == workspace::ConnectionPhase::online; }));
        screen = std::make_unique<commerce::FinanceScreen>(ws, clock);
        screen->resize(1000, 800);
        screen->show();
    }
    QLabel *label(const char *name) { return screen->findChild<QLabel *>(QString::fromLatin1(name)); }

    Timings timings;
    ManualClock clock;
    test::ScriptedGateway gateway;
    workspace::PharmacyWorkspace ws{gateway, timings, clock};
    std::unique_ptr<commerce::FinanceScreen> screen;
};

TEST_F(FinanceScreenMaps, WithoutSettlementsTheEmptyPanelAndNoNote)
{
    open(QJsonDocument::fromJson(R"({"legacyCommissionDebt": "12.5", "commissionDebtMillis": "x",
                                     "returns": {"rows": "broken"}})").object());
    EXPECT_EQ(label("legacyBalance")->text(), u"الرصيد السابق منفصل: 12.500 د.ل"_s);
    EXPECT_EQ(label("commissionDue")->text(), u"0.000 د.ل"_s);
    auto *empty = screen->findChild<ui::EmptyPanel *>();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->message(), u"لا توجد تسويات مسجلة"_s);
    EXPECT_EQ(empty->height(), 140);
    EXPECT_FALSE(label("settlementsMoreNote")->isVisible());
    EXPECT_FALSE(screen->returnsView()->isVisible());
}

TEST_F(FinanceScreenMaps, AFinanceChangeRebuildsTheLists)
{
    open(QJsonObject{});
    gateway.replies[u"finance"_s] = QJsonDocument::fromJson(R"({"commissionDebtMillis": 1234567,
        "settlements": {"rows": [{"orderId": "o1", "totalMillis": 1000}], "nextCursor": "c"}})").object();
    QCoro::waitFor(ws.refresh({Resource::finance}));
    EXPECT_EQ(label("commissionDue")->text(), u"1234.567 د.ل"_s);
    EXPECT_EQ(screen->settlementsView()->linesModel()->rowCount(), 1);
    EXPECT_TRUE(label("settlementsMoreNote")->isVisible());
    EXPECT_EQ(screen->settlementsView()->linesModel()->index(0).data(Qt::AccessibleTextRole).toString(),
              u"طلب o1 • المبيعات 1.000 د.ل • المرتجعات 0.000 د.ل • العمولة 0.000 د.ل"_s);
}
