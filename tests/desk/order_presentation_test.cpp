#include "common/clock.h"
#include "desk/order_age_label.h"
#include "desk/status_badge.h"
#include "rules/order_format.h"
#include "support/event_loop.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

using namespace selvaro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using selvaro::test::waitUntil;

namespace {

TEST(OrderPresentation, OrderAgeLabelTicksOnlyWhileShown)
{
    ManualClock clock(QDateTime::fromString(u"2024-03-05T12:00:00Z"_s, Qt::ISODate));
    const QJsonObject order{{u"status"_s, u"pending"_s},
                            {u"createdAt"_s, u"2024-03-05T11:50:00Z"_s}};
    QWidget host;
    auto *label = new desk::OrderAgeLabel(order, clock, 20ms, &host);
    EXPECT_FALSE(label->ticking());
    host.show();
    EXPECT_TRUE(label->ticking());
    EXPECT_EQ(label->text(), u"منذ 10 دقائق"_s);
    EXPECT_EQ(label->toolTip(), u"\u20662024/03/05 13:50\u2069 • ليبيا"_s);
    clock.advance(5 * 60'000);
    ASSERT_TRUE(waitUntil([&] { return label->text() == u"منذ 15 دقيقةً"_s; }, 2s));
    host.hide();
    EXPECT_FALSE(label->ticking());
}

TEST(OrderPresentation, StatusBadgeTakesTheStatusColours)
{
    const std::vector<std::pair<QString, QString>> rows = {
        {u"pending"_s, u"amber"_s},
        {u"ready"_s, u"sky"_s},
        {u"completed"_s, u"green"_s},
        {u"cancelled"_s, u"errorContainer"_s},
        {u"preparing"_s, u"primaryContainer"_s},
        {u"on_hold"_s, u"primaryContainer"_s},
    };
    for (const auto &[status, badge] : rows) {
        std::unique_ptr<QLabel> label(desk::statusBadge(status));
        EXPECT_EQ(label->property("badge").toString(), badge) << status.toStdString();
        EXPECT_EQ(label->text(), desk::statusLabel(status));
    }
    // The style sheet carries the fixed colours of the table for both themes.
    EXPECT_TRUE(ui::styleSheetFor(ui::ThemeColors::light()).contains(u"#fef3c7"_s));
    EXPECT_TRUE(ui::styleSheetFor(ui::ThemeColors::darkScheme()).contains(u"#3e3007"_s));
}

} // namespace
