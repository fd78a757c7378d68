#include "common/clock.h"
#include "ui/barcode_watcher.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace selvaro;
using namespace Qt::Literals::StringLiterals;

namespace {

// A search field with the watcher; keys arrive as real key events, the clock moves by hand.
class BarcodeField : public ::testing::Test
{
protected:
    void type(const QString &text, qint64 gapMs)
    {
        for (const QChar c : text) {
            clock.advance(gapMs);
            QTest::keyClick(&field, c.toLatin1());
        }
    }
    void enter(qint64 afterMs)
    {
        clock.advance(afterMs);
        QTest::keyClick(&field, Qt::Key_Return);
    }

    ManualClock clock;
    QLineEdit field;
    ui::BarcodeWatcher *watcher =
        new ui::BarcodeWatcher(&field, clock, std::chrono::milliseconds(35));
    QSignalSpy read{watcher, &ui::BarcodeWatcher::barcodeRead};
    QSignalSpy returned{&field, &QLineEdit::returnPressed};
};

TEST_F(BarcodeField, AReadersRunIsACodeAndTheFieldStillGetsItsEnter)
{
    type(u"6281234567890"_s, 4);
    enter(5);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.first().first().toString(), u"6281234567890"_s);
    EXPECT_EQ(returned.size(), 1);

    // Over the whole text selected (the search shortcut), a second scan is a code too.
    field.selectAll();
    type(u"ABC-12345"_s, 3);
    enter(3);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read.last().first().toString(), u"ABC-12345"_s);
    EXPECT_EQ(field.text(), u"ABC-12345"_s);
}

TEST_F(BarcodeField, TypingOrEditingIsASearch)
{
    type(u"6281234567890"_s, 140);
    enter(200);
    // A fast run after a deletion no longer matches the field.
    field.clear();
    type(u"62812"_s, 3);
    clock.advance(3);
    QTest::keyClick(&field, Qt::Key_Backspace);
    type(u"34567"_s, 3);
    enter(3);
    // A run typed after hand-typed text.
    field.clear();
    type(u"ab"_s, 300);
    type(u"6281234"_s, 3);
    enter(3);
    EXPECT_EQ(read.size(), 0);
    EXPECT_EQ(returned.size(), 3);
}

} // namespace
