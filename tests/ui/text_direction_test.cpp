#include "ui/text_direction.h"
#include "ui/theme.h"

#include "support/event_loop.h"

#include <gtest/gtest.h>

#include "ui/builders.h"
#include "ui/icons.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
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

// Which columns of a widget's face show the colour `ink` (a button's icon and label).
QList<bool> inkColumns(QWidget *widget, const QColor &ink)
{
    const QImage face = widget->grab().toImage();
    QList<bool> columns(face.width(), false);
    for (int x = 0; x < face.width(); ++x) {
        for (int y = 0; y < face.height() && !columns[x]; ++y) {
            const QColor c = face.pixelColor(x, y);
            columns[x] = std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                             std::abs(c.blue() - ink.blue()) < 60;
        }
    }
    return columns;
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

// A wide button with an icon shows icon and label together in its middle, the icon leading:
// at the right of the label when the desk reads right to left, at its left otherwise.
TEST_F(UiKit, IconButtonsKeepIconAndLabelTogetherInTheMiddle)
{
    const QColor ink = ui::currentTheme().onPrimary;
    struct Case {
        Qt::LayoutDirection direction;
        QString text;
    };
    const Case cases[] = {
        {Qt::RightToLeft, u"حفظ بيانات الصيدلية"_s},
        {Qt::RightToLeft, u"DUVO stock clearance"_s},
        {Qt::LeftToRight, u"DUVO stock clearance"_s},
        {Qt::LeftToRight, u"حفظ بيانات الصيدلية"_s},
    };
    for (const auto &[direction, text] : cases) {
        QWidget host;
        host.setLayoutDirection(direction);
        auto *column = new QVBoxLayout(&host);
        QPushButton *button = ui::makeButton(text, u"filled"_s, u"save"_s);
        column->addWidget(button);
        host.resize(600, 80);
        host.show();
        const QList<bool> label = inkColumns(button, ink);
        button->setIcon(ui::icons::icon(ui::icons::upload, ink, 18));
        const QList<bool> both = inkColumns(button, ink);
        const int labelFirst = int(label.indexOf(true));
        const int labelLast = int(label.lastIndexOf(true));
        const int first = int(both.indexOf(true));
        const int last = int(both.lastIndexOf(true));
        ASSERT_GE(labelFirst, 0);
        ASSERT_GE(first, 0);
        const QString side =
            (direction == Qt::RightToLeft ? u"right to left: "_s : u"left to right: "_s) + text;
        // Centred, the icon and its spacing adding less than 40 pixels to the label.
        EXPECT_LT(std::abs(first - (int(both.size()) - 1 - last)), 12) << side.toStdString();
        EXPECT_LT((last - first) - (labelLast - labelFirst), 40) << side.toStdString();
        // The icon leads: the label moved towards the trailing side to make room for it.
        int shift = 0;
        int fewest = int(label.size());
        for (int s = -30; s <= 30; ++s) {
            int differing = 0;
            for (int x = labelFirst; x <= labelLast; ++x)
                differing += x + s < 0 || x + s >= both.size() || both[x + s] != label[x];
            if (differing < fewest) {
                fewest = differing;
                shift = s;
            }
        }
        if (direction == Qt::RightToLeft)
            EXPECT_LT(shift, -5) << side.toStdString();
        else
            EXPECT_GT(shift, 5) << side.toStdString();
    }
}
