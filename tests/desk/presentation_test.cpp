#include "common/clock.h"
#include "rules/order_format.h"
#include "ui/presentation.h"
#include "ui/theme.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoroTask>
#include <QPushButton>
#include <QTest>

using namespace selvaro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using selvaro::test::spin;
using selvaro::test::waitUntil;

namespace {

class Answering final : public ui::BusinessDialog
{
public:
    using ui::BusinessDialog::BusinessDialog;
};

// Coroutines take what they use as parameters: a lambda's captures would be gone by the time
// the coroutine resumes.
QCoro::Task<> openDialog(QWidget *host, ui::BusinessDialog *dialog,
                         std::optional<std::optional<QVariant>> *answer)
{
    *answer = co_await ui::businessDialog(host, dialog);
}

QCoro::Task<> askConfirm(QWidget *host, std::optional<bool> *answer)
{
    *answer = co_await ui::confirm(host, QStringLiteral("عنوان"), QStringLiteral("رسالة"));
}

// A business dialog open over a shown host, its answer not yet in.
class OpenBusinessDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.show();
        dialog = new Answering(&host);
        task = openDialog(&host, dialog, &answer);
        ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    }

    QWidget host;
    Answering *dialog = nullptr;
    std::optional<std::optional<QVariant>> answer;
    QCoro::Task<> task;
};

TEST_F(OpenBusinessDialog, AnswersOnlyAfterItsClosingTransition)
{
    dialog->finish(42);
    spin(10ms);
    // Still fading out: the caller has no answer yet and the dialog is still up.
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(dialog->closing());
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, QVariant(42));
}

TEST_F(OpenBusinessDialog, EscapeDismissesWithoutAValue)
{
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
}

TEST(Presentation, ConfirmAnswers)
{
    struct Case {
        const char *button; // nullptr: dismissed with Escape
        bool expected;
    };
    for (const Case c : {Case{"confirmOk", true}, Case{"confirmBack", false}, Case{nullptr, false}}) {
        QWidget host;
        host.show();
        std::optional<bool> answer;
        auto task = askConfirm(&host, &answer);
        ASSERT_TRUE(waitUntil([] { return ui::openBusinessDialogs().size() == 1; }));
        auto *dialog = ui::openBusinessDialogs().first();
        EXPECT_EQ(dialog->findChild<QPushButton *>(u"confirmBack"_s)->text(), u"رجوع"_s);
        EXPECT_EQ(dialog->findChild<QPushButton *>(u"confirmOk"_s)->text(), u"تأكيد"_s);
        if (c.button)
            dialog->findChild<QPushButton *>(QString::fromLatin1(c.button))->click();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.expected) << (c.button ? c.button : "escape");
        spin(20ms);
    }
}

TEST(Presentation, OrderAgeLabelTicksOnlyWhileShown)
{
    ManualClock clock(QDateTime::fromString(u"2024-03-05T12:00:00Z"_s, Qt::ISODate));
    const QJsonObject order{{u"status"_s, u"pending"_s}, {u"createdAt"_s, u"2024-03-05T11:50:00Z"_s}};
    QWidget host;
    auto *label = new ui::OrderAgeLabel(order, clock, 20ms, &host);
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

TEST(Presentation, StatusBadgeTakesTheStatusColours)
{
    const std::vector<std::pair<QString, QString>> rows = {
        {u"pending"_s, u"amber"_s},       {u"ready"_s, u"sky"_s},
        {u"completed"_s, u"green"_s},     {u"cancelled"_s, u"errorContainer"_s},
        {u"preparing"_s, u"primaryContainer"_s}, {u"on_hold"_s, u"primaryContainer"_s},
    };
    for (const auto &[status, badge] : rows) {
        std::unique_ptr<QLabel> label(ui::statusBadge(status));
        EXPECT_EQ(label->property("badge").toString(), badge) << status.toStdString();
        EXPECT_EQ(label->text(), desk::statusLabel(status));
    }
    // The style sheet carries the fixed colours of the table for both themes.
    EXPECT_TRUE(ui::styleSheetFor(ui::ThemeColors::light()).contains(u"#fef3c7"_s));
    EXPECT_TRUE(ui::styleSheetFor(ui::ThemeColors::darkScheme()).contains(u"#3e3007"_s));
}

TEST(Presentation, ThemesPinTheirColours)
{
    const auto light = ui::ThemeColors::light();
    const auto dark = ui::ThemeColors::darkScheme();
    EXPECT_EQ(light.primary, QColor::fromRgb(0xFF0B7A55));
    EXPECT_EQ(dark.primary, QColor::fromRgb(0xFF34D89E));
    EXPECT_EQ(light.tertiary, QColor::fromRgb(0xFFB5820A));
    EXPECT_EQ(dark.tertiary, QColor::fromRgb(0xFFF4C430));
    EXPECT_EQ(light.surface, QColor::fromRgb(0xFFFFFFFF));
    EXPECT_EQ(dark.surface, QColor::fromRgb(0xFF0D211B));
    EXPECT_EQ(light.background, QColor::fromRgb(0xFFF3F7F5));
    EXPECT_EQ(dark.background, QColor::fromRgb(0xFF071612));
    // No "@token" is left unreplaced in either sheet.
    EXPECT_FALSE(ui::styleSheetFor(light).contains(u'@'));
    EXPECT_FALSE(ui::styleSheetFor(dark).contains(u'@'));
}

} // namespace
