#include "support/event_loop.h"
#include "ui/business_dialog.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QPushButton>
#include <QTest>
#include <QWidget>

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

TEST(BusinessDialogs, ConfirmAnswers)
{
    struct Case {
        const char *button; // nullptr: dismissed with Escape
        bool expected;
    };
    for (const Case c :
         {Case{"confirmOk", true}, Case{"confirmBack", false}, Case{nullptr, false}}) {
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

} // namespace
