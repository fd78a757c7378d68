#include "ui/floating_message.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <QWidget>

using namespace selvaro;
using namespace Qt::Literals::StringLiterals;

namespace {

// The desk's message and a screen's own message inside it, both at the bottom of the window.
struct TwoMessages {
    QWidget window;
    QWidget *screen = new QWidget(&window);
    ui::FloatingMessage desk{&window};
    ui::FloatingMessage own{screen};

    TwoMessages()
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(screen);
        window.resize(900, 700);
        window.show();
    }
    QRect placeOf(const ui::FloatingMessage &m) const
    {
        return QRect(m.mapTo(&window, QPoint(0, 0)), m.size());
    }
};

TEST(FloatingMessage, AMessageShownLaterStandsAboveTheOthersOfItsWindow)
{
    TwoMessages t;
    t.desk.showMessage(u"إشعار جديد (1): رسالة جديدة"_s, 0);
    const QRect alone = t.placeOf(t.desk);
    t.own.showMessage(u"تم حفظ البيانات على الخادم"_s, 4000);
    ASSERT_TRUE(t.own.isVisible());
    EXPECT_FALSE(t.placeOf(t.own).intersects(t.placeOf(t.desk)));
    EXPECT_LT(t.placeOf(t.own).bottom(), t.placeOf(t.desk).top());
    EXPECT_EQ(t.placeOf(t.desk), alone);

    // The desk's message gone, the screen's goes down to the bottom; the desk's next one
    // then stands above it.
    t.desk.removeMessage();
    EXPECT_EQ(t.placeOf(t.own), alone);
    t.desk.showMessage(u"إشعار جديد (2)"_s, 0);
    EXPECT_EQ(t.placeOf(t.own), alone);
    EXPECT_LT(t.placeOf(t.desk).bottom(), t.placeOf(t.own).top());

    // A screen that is not shown does not push the desk's message up.
    t.desk.removeMessage();
    t.screen->hide();
    t.desk.showMessage(u"إشعار جديد (3)"_s, 0);
    EXPECT_EQ(t.placeOf(t.desk), alone);
}

} // namespace
