#include "host_window.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

using namespace selvaro::host;
using namespace Qt::StringLiterals;

TEST(HostWindow, OpensAtItsPlaceAndSizeAndStaysAboveTheMinimum)
{
    HostWindow window;
    EXPECT_EQ(window.windowTitle(), u"سلفارو للصيدلي"_s);
    EXPECT_EQ(window.size(), QSize(1280, 720));
    EXPECT_EQ(window.pos(), QPoint(10, 10));
    EXPECT_EQ(window.minimumSize(), QSize(960, 640));
    window.resize(400, 300);
    EXPECT_EQ(window.size(), QSize(960, 640));
}

TEST(HostWindow, IsShownOnlyOnceItsContentIsReadyAndReportsTheFirstFrame)
{
    HostWindow window;
    auto *root = new QLabel(u"محتوى"_s);
    window.setRootView(root);
    QSignalSpy firstFrame(&window, &HostWindow::firstFrameShown);
    window.showWhenReady();
    // Nothing is mapped from inside the call: the root view gets the event loop first.
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(selvaro::test::waitUntil([&] { return firstFrame.count() > 0; }));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.firstFrameWasShown());
    EXPECT_EQ(window.centralWidget(), root);
    selvaro::test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(firstFrame.count(), 1);
}
