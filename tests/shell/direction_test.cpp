// Every screen of the tour, in both themes, reads right to left: each label and painted row
// ends at its right content edge, whatever letter its text starts with.
#include "direction_check.h"
#include "screen_tour.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace selvaro;

TEST(ReadingDirection, EveryTextOfEveryScreenEndsAtItsRightEdge)
{
    QStringList faults;
    int seen = 0;
    const int failures = test::runScreenTour([&](QWidget *widget, const QString &name) {
        test::spin(std::chrono::milliseconds(20));
        ++seen;
        for (const QString &fault : test::misalignedTexts(widget))
            faults.append(name + u": " + fault);
    });
    EXPECT_EQ(failures, 0) << "the tour did not reach every screen";
    EXPECT_GE(seen, 12);
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(u'\n'));
}
