// Every screen of the tour, in both themes, must be operable through the platform's
// accessibility interface: no button, field, check box or list row without a name, no dialog
// without a title.
#include "accessibility_check.h"
#include "screen_tour.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace selvaro;

TEST(Accessibility, EveryControlOfEveryScreenHasAName)
{
    QStringList faults;
    QStringList seen;
    const int failures = test::runScreenTour([&](QWidget *widget, const QString &name) {
        test::spin(std::chrono::milliseconds(20));
        seen.append(name);
        for (const QString &fault : test::unnamedControls(widget))
            faults.append(name + u": " + fault);
    });
    EXPECT_EQ(failures, 0) << "the tour did not reach every screen";
    EXPECT_GE(seen.size(), 12);
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(u'\n'));
}
