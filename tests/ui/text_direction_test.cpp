#include "ui/text_direction.h"
#include "ui/theme.h"

#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace selvaro;
using namespace Qt::Literals::StringLiterals;

namespace {

class UiKit : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ui::applyTheme(*qApp, false);
    }
};

QList<Qt::LayoutDirection> paragraphDirections(const QTextDocument *doc)
{
    QList<Qt::LayoutDirection> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        out.append(b.textDirection());
    return out;
}

} // namespace

// A multi-line field starts at the right edge, and each paragraph then reads the way its own
// first letter does; the text itself is never changed.
TEST_F(UiKit, MultiLineInputsFollowEachParagraphAsItIsTyped)
{
    QWidget host;
    auto *edit = new QPlainTextEdit(&host);
    (new QVBoxLayout(&host))->addWidget(edit);
    host.resize(400, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    edit->setFocus();
    const auto cursorAtRight = [edit] {
        return edit->cursorRect().center().x() > edit->viewport()->width() / 2;
    };

    EXPECT_TRUE(cursorAtRight()) << "an empty field starts at the right";
    edit->setPlainText(u"2 × 500"_s);
    edit->moveCursor(QTextCursor::End);
    EXPECT_TRUE(cursorAtRight()) << "digits alone read as the interface does";

    edit->setPlainText(u"Hello?"_s);
    edit->moveCursor(QTextCursor::End);
    EXPECT_FALSE(cursorAtRight()) << "a Latin paragraph reads left to right";
    EXPECT_EQ(paragraphDirections(edit->document()), (QList{Qt::LeftToRight}));

    edit->appendPlainText(u"مرحبا"_s);
    edit->moveCursor(QTextCursor::End);
    EXPECT_TRUE(cursorAtRight());
    EXPECT_EQ(paragraphDirections(edit->document()), (QList{Qt::LeftToRight, Qt::RightToLeft}));
    EXPECT_EQ(edit->toPlainText(), u"Hello?\nمرحبا"_s);

    edit->clear();
    EXPECT_TRUE(cursorAtRight()) << "a cleared field starts again at the right";
}

// Every choice list opens as tall as its items, up to twelve, with nothing to scroll.
TEST_F(UiKit, ChoiceListsShowAllTheirItemsUpToTwelve)
{
    for (const int count : {2, 3, 12, 15}) {
        QWidget host;
        auto *combo = new QComboBox(&host);
        for (int i = 0; i < count; ++i)
            combo->addItem(u"الخيار "_s + QString::number(i + 1));
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        combo->showPopup();
        test::spin(std::chrono::milliseconds(20));
        auto *view = qobject_cast<QListView *>(combo->view());
        ASSERT_NE(view, nullptr);
        const int rowHeight = view->sizeHintForRow(0);
        const int shown = view->viewport()->height() / rowHeight;
        EXPECT_EQ(shown, std::min(count, 12)) << count << " items";
        EXPECT_EQ(view->verticalScrollBar()->maximum() > 0, count > 12) << count << " items";
        combo->hidePopup();
    }
}
