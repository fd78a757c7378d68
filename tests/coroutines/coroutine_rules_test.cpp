// The coroutine rules of docs/CONTRIBUTING.md, case by case: the forms the code uses work, and
// the forms the rules forbid still go wrong on this compiler (GCC 12, Debian's g++ and the
// MinGW-w64 cross compiler alike). A case of the second kind that starts to pass means the
// compiler was mended: the rule it backs can then be dropped.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
constexpr bool kGcc12Faults = true;
#else
constexpr bool kGcc12Faults = false;
#endif

// Resumes from the event loop, so every task below really suspends and is resumed later.
QCoro::Task<> nextTurn()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

// Counts its lives, and keeps the values it was built with (a branch not taken builds none).
struct Counted {
    static inline int made = 0;
    static inline int ended = 0;
    static inline std::vector<int> built;
    static void reset()
    {
        made = ended = 0;
        built.clear();
    }

    Counted(int value) : value(value) // NOLINT: converting on purpose
    {
        ++made;
        built.push_back(value);
    }
    Counted(const Counted &other) : value(other.value) { ++made; }
    Counted(Counted &&other) noexcept : value(other.value) { ++made; }
    Counted &operator=(const Counted &) = delete;
    ~Counted() { ++ended; }

    int value;
};

QCoro::Task<int> take(Counted counted)
{
    co_await nextTurn();
    co_return counted.value;
}

QCoro::Task<int> peek(const Counted &counted)
{
    co_await nextTurn();
    co_return counted.value;
}

QCoro::Task<int> length(QString text)
{
    co_await nextTurn();
    co_return int(text.size());
}

QCoro::Task<bool> answer(bool value)
{
    co_await nextTurn();
    co_return value;
}

QCoro::Task<int> report(std::function<void(int)> progress)
{
    co_await nextTurn();
    progress(3);
    co_return 1;
}

QCoro::Task<std::vector<int>> listed()
{
    co_await nextTurn();
    co_return std::vector<int>{1, 2, 3};
}

// ---- the forms the code uses ----------------------------------------------------------------

QCoro::Task<int> literalArgument()
{
    co_return co_await length(u"وصفة"_s);
}

QCoro::Task<int> temporaryByValue()
{
    co_return co_await take(Counted{2});
}

QCoro::Task<int> temporaryByReference()
{
    co_return co_await peek(Counted{3});
}

QCoro::Task<int> convertedArguments()
{
    const int counted = co_await take(4);
    const int text = co_await length(QLatin1StringView("abc"));
    co_return counted + text;
}

QCoro::Task<int> functionResultInsideIf(bool send)
{
    const std::function<QCoro::Task<int>(Counted)> sender = [](Counted counted) {
        return take(std::move(counted));
    };
    if (send)
        co_return co_await sender(Counted{5});
    co_return 0;
}

QCoro::Task<int> lambdaAsFunctionArgument()
{
    int seen = 0;
    const int sent = co_await report([&seen](int value) { seen = value; });
    co_return sent + seen;
}

// The rule's form of a tested answer: named first, then tested. No other local on purpose
// (see conditionWithoutLocals below).
QCoro::Task<int> answerNamedThenTested()
{
    const bool yes = co_await answer(true);
    if (yes)
        co_return 6;
    co_return 0;
}

QCoro::Task<int> rangeOverAwaitedList()
{
    int sum = 0;
    for (const int value : co_await listed())
        sum += value;
    co_return sum;
}

QCoro::Task<int> chosenBeforeTheAwait(bool first)
{
    Counted chosen = first ? Counted{7} : Counted{0};
    co_return co_await take(std::move(chosen));
}

struct SafeForm {
    const char *name;
    std::function<QCoro::Task<int>()> run;
    int expected;
};

TEST(CoroutineRules, TheFormsTheCodeUsesKeepEveryObjectOnce)
{
    const std::vector<SafeForm> forms = {
        {"a literal argument", literalArgument, 4},
        {"a temporary passed by value", temporaryByValue, 2},
        {"a temporary bound to a const reference", temporaryByReference, 3},
        {"arguments converted to the parameter's type", convertedArguments, 7},
        {"a std::function's task awaited in an if's body", [] { return functionResultInsideIf(true); }, 5},
        {"a lambda converted to a std::function parameter", lambdaAsFunctionArgument, 4},
        {"an answer named, then tested", answerNamedThenTested, 6},
        {"a range-for over an awaited list", rangeOverAwaitedList, 6},
        {"an operand chosen before the await", [] { return chosenBeforeTheAwait(true); }, 7},
    };
    for (const SafeForm &form : forms) {
        SCOPED_TRACE(form.name);
        Counted::reset();
        EXPECT_EQ(QCoro::waitFor(form.run()), form.expected);
        EXPECT_EQ(Counted::made, Counted::ended);
        EXPECT_EQ(std::count(Counted::built.begin(), Counted::built.end(), 0), 0)
            << "a branch not taken was evaluated";
    }
}

// A coroutine lambda keeps its captures in its closure, not in its frame (the language's rule,
// every compiler alike): the closure has to outlive the task. Whoever awaits a stored
// std::function holds a copy of it for the time of the await, so replacing the stored one
// (a dialog closing while it sends) frees nothing the running task still reads.
TEST(CoroutineRules, AStoredSenderIsHeldWhileItsTaskRuns)
{
    struct Dialog {
        std::function<QCoro::Task<int>()> sender;
        QCoro::Task<int> send()
        {
            const std::function<QCoro::Task<int>()> held = sender;
            auto sent = held();
            co_return co_await std::move(sent);
        }
    } dialog;
    auto kept = std::make_shared<int>(8);
    std::weak_ptr<int> watch = kept;
    dialog.sender = [kept = std::move(kept)]() -> QCoro::Task<int> {
        co_await nextTurn();
        co_return *kept;
    };
    auto task = dialog.send();
    dialog.sender = nullptr;
    EXPECT_FALSE(watch.expired()); // the held copy keeps the captures
    EXPECT_EQ(QCoro::waitFor(std::move(task)), 8);
}

// QCoro 0.8 moves out of an lvalue handed to co_return (its promise takes it as a forwarding
// reference and moves): a member returned as is is emptied. A copy is returned instead.
TEST(CoroutineRules, CoReturnOfAMemberEmptiesItUnlessCopied)
{
    struct Keeper {
        QString kept = u"محفوظ"_s;
        QCoro::Task<QString> giveAsIs()
        {
            co_await nextTurn();
            co_return kept;
        }
        QCoro::Task<QString> giveCopy()
        {
            co_await nextTurn();
            co_return QString(kept);
        }
    };
    Keeper copied;
    EXPECT_EQ(QCoro::waitFor(copied.giveCopy()), u"محفوظ"_s);
    EXPECT_EQ(copied.kept, u"محفوظ"_s);
    Keeper asIs;
    EXPECT_EQ(QCoro::waitFor(asIs.giveAsIs()), u"محفوظ"_s);
    EXPECT_TRUE(asIs.kept.isEmpty()) << "QCoro no longer moves out of co_return's lvalue";
}

// ---- the forms the rules forbid --------------------------------------------------------------

// Temporaries in the branches of ?: in a statement that holds a co_await: GCC 12 builds the
// temporaries of BOTH branches, and destroys one more object than it built (the operand it
// hands on, copied bit by bit from the chosen one).
QCoro::Task<int> temporaryChosenInsideTheAwait(bool first)
{
    const int value = co_await take(first ? Counted{7} : Counted{0});
    co_return value;
}

TEST(CoroutineRules, AConditionalInsideTheAwaitBuildsBothBranches)
{
    Counted::reset();
    EXPECT_EQ(QCoro::waitFor(temporaryChosenInsideTheAwait(true)), 7);
    if (kGcc12Faults) {
        EXPECT_EQ(Counted::built, (std::vector<int>{7, 0})) << "the compiler was mended";
        EXPECT_EQ(Counted::ended, Counted::made + 1);
    } else {
        EXPECT_EQ(Counted::built, std::vector<int>{7});
        EXPECT_EQ(Counted::ended, Counted::made);
    }
}

// A co_await in the condition of an if (switch, while) of a coroutine that declares no local
// variable: GCC 12 puts the condition's temporaries where the frame keeps its own state, and
// the coroutine crashes when the awaited task resumes it.
QCoro::Task<int> conditionWithoutLocals()
{
    if (co_await answer(true))
        co_return 1;
    co_return 0;
}

TEST(CoroutineRulesDeathTest, AnAwaitInAConditionBreaksACoroutineWithoutLocals)
{
    if (!kGcc12Faults) {
        EXPECT_EQ(QCoro::waitFor(conditionWithoutLocals()), 1);
        return;
    }
#if defined(Q_OS_WIN)
    // Under Wine a crashing child may wait on the crash dialog; the cross compiler has the
    // same fault (checked by hand with this coroutine).
    GTEST_SKIP() << "death tests are not run under Wine";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(QCoro::waitFor(conditionWithoutLocals()), "");
}

} // namespace
