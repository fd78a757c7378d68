#include "api/request_rate_limiter.h"
#include "api/shared_outcome.h"
#include "api/gateway_fixture.h"

#include <gtest/gtest.h>

using namespace selvaro;
using namespace selvaro::api;
using namespace selvaro::test;
using namespace Qt::StringLiterals;

namespace {

struct Limiter {
    ManualClock clock;
    Timings timings;
    RequestRateLimiter limiter{clock, timings};

    // Runs one request that answers at once; its outcome.
    Captured<int> once(const QString &path, std::optional<QString> action = std::nullopt)
    {
        return run(limiter.run(path, []() -> QCoro::Task<int> { co_return 7; }, action));
    }

    // A request that runs until its gate opens.
    std::shared_ptr<Captured<int>> held(std::shared_ptr<SharedOutcome<int>> gate,
                                        const QString &path = u"orders"_s,
                                        std::vector<int> *startedLog = nullptr, int id = 0)
    {
        return capture(limiter.run(path, [gate, startedLog, id]() -> QCoro::Task<int> {
            if (startedLog)
                startedLog->push_back(id);
            co_return co_await gate->wait();
        }));
    }
};

const QString kPerMinute =
    u"تم الوصول للحد الأقصى من الطلبات في الدقيقة لحماية الخادم؛ تمهل لحظات ثم أعد المحاولة."_s;

struct LimitCase {
    const char *name;
    int fill;                    // requests made first, all accepted
    const char *fillPath;
    const char *fillAction;      // "" for a read
    const char *probePath;       // refused with the per-minute failure
    const char *probeAction;
    const char *otherPath;       // still accepted right after the refusal
    const char *otherAction;
};

std::optional<QString> actionOf(const char *name)
{
    return *name ? std::optional<QString>(QString::fromLatin1(name)) : std::nullopt;
}

class PerMinuteLimit : public ::testing::TestWithParam<LimitCase> {};

} // namespace

TEST_P(PerMinuteLimit, RefusesThePastLimitRequestOnly)
{
    const LimitCase &c = GetParam();
    Limiter l;
    for (int i = 0; i < c.fill; ++i) {
        l.clock.advance(10);
        ASSERT_TRUE(l.once(QString::fromLatin1(c.fillPath), actionOf(c.fillAction)).value)
            << "request " << i + 1;
    }
    const Captured<int> refused = l.once(QString::fromLatin1(c.probePath), actionOf(c.probeAction));
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.failure->code(), u"resource-exhausted"_s);
    EXPECT_TRUE(refused.failure->rateLimited());
    EXPECT_EQ(refused.failure->message(), kPerMinute);
    EXPECT_EQ(refused.failure->retryAfter(), 10);

    if (*c.otherPath) {
        // The refusal consumed nothing, and the other kind has room left.
        EXPECT_TRUE(l.once(QString::fromLatin1(c.otherPath), actionOf(c.otherAction)).value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, PerMinuteLimit,
    ::testing::Values(
        LimitCase{"read121", 120, "orders", "", "orders", "", "", ""},
        LimitCase{"overallAlsoStopsActions", 120, "orders", "", "actions/order-quote", "order-quote", "", ""},
        LimitCase{"search46", 45, "inventory-search", "", "library", "", "orders", ""},
        LimitCase{"catalogCountsAsSearch", 45, "catalog", "", "inventory-search", "", "inventory", ""},
        LimitCase{"upload6", 5, "actions/product-image", "product-image",
                  "actions/share-product-image", "share-product-image", "actions/order-quote",
                  "order-quote"},
        LimitCase{"action41", 40, "actions/order-quote", "order-quote", "actions/order-cancel",
                  "order-cancel", "orders", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RateLimiter, WindowSlidesSixtySecondsAfterEachStart)
{
    Limiter l;
    ASSERT_TRUE(l.once(u"orders"_s).value); // at 0
    l.clock.advance(30'000);
    for (int i = 0; i < 119; ++i)
        ASSERT_TRUE(l.once(u"orders"_s).value); // at 30 s
    EXPECT_TRUE(l.once(u"orders"_s).failure);
    // 60 s after the first start it drops out of the window; the other 119 stay.
    l.clock.advance(30'001);
    EXPECT_TRUE(l.once(u"orders"_s).value);
    EXPECT_TRUE(l.once(u"orders"_s).failure);
    l.clock.advance(30'000);
    EXPECT_TRUE(l.once(u"orders"_s).value);
}

TEST(RateLimiter, UploadsAreActionsAndRefusedUploadsCountForNothing)
{
    Limiter l;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(l.once(u"actions/product-image"_s, u"product-image"_s).value);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(l.once(u"actions/product-image"_s, u"product-image"_s).failure);
    // 5 uploads were actions; the 3 refusals were not: 35 more actions fit, the 36th not.
    for (int i = 0; i < 35; ++i)
        ASSERT_TRUE(l.once(u"actions/order-quote"_s, u"order-quote"_s).value) << i;
    EXPECT_TRUE(l.once(u"actions/order-quote"_s, u"order-quote"_s).failure);
}

TEST(RateLimiter, FourRunAtOnceAndWaitersStartInArrivalOrder)
{
    Limiter l;
    std::vector<std::shared_ptr<SharedOutcome<int>>> gates;
    std::vector<std::shared_ptr<Captured<int>>> requests;
    std::vector<int> started;
    for (int i = 0; i < 6; ++i) {
        gates.push_back(SharedOutcome<int>::create());
        requests.push_back(l.held(gates.back(), u"orders"_s, &started, i));
    }
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(l.limiter.running(), 4);
    EXPECT_EQ(l.limiter.waiting(), 2);

    // A failure frees its place exactly like an answer.
    gates[2]->fail(std::make_exception_ptr(ApiFailure(u"internal"_s, u"x"_s)));
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(requests[2]->failure);
    gates[0]->resolve(1);
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(requests[0]->value, 1);
    for (auto &gate : gates)
        gate->resolve(2);
    EXPECT_EQ(l.limiter.running(), 0);
    for (int i : {1, 3, 4, 5})
        EXPECT_EQ(requests[i]->value, 2) << i;
}

TEST(RateLimiter, AWaiterRunsEvenWhenTheMinuteFilledWhileItWaited)
{
    Limiter l;
    for (int i = 0; i < 115; ++i)
        ASSERT_TRUE(l.once(u"orders"_s).value);
    std::vector<std::shared_ptr<SharedOutcome<int>>> gates;
    for (int i = 0; i < 4; ++i) {
        gates.push_back(SharedOutcome<int>::create());
        l.held(gates.back());
    }
    // 119 started: both pass their checks, then wait for a place.
    auto first = l.held(SharedOutcome<int>::create());
    std::vector<int> started;
    auto second = l.held(SharedOutcome<int>::create(), u"orders"_s, &started, 2);
    ASSERT_EQ(l.limiter.waiting(), 2);
    gates[0]->resolve(0); // first takes the place: 120 started
    gates[1]->resolve(0); // second still runs, as the 121st
    EXPECT_EQ(started, std::vector<int>{2});
    EXPECT_EQ(l.limiter.waiting(), 0);
    EXPECT_TRUE(l.once(u"orders"_s).failure);
}

TEST(RateLimiter, ServerCooldownIsClampedCountsDownAndIsOnlyLengthened)
{
    Limiter l;
    const auto cooldownMessage = [](const QString &wait) -> QString {
        return u"تم تفعيل الحد الوقائي للطلبات لحماية النظام؛ انتظر "_s + wait + u'.';
    };

    l.limiter.recordServerThrottle(1); // clamped up to 2 s
    EXPECT_EQ(l.limiter.remainingCooldownSeconds(), 2);
    Captured<int> refused = l.once(u"orders"_s);
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.failure->code(), u"resource-exhausted"_s);
    EXPECT_EQ(refused.failure->message(), cooldownMessage(u"ثانيتين"_s));
    EXPECT_EQ(refused.failure->retryAfter(), 2);
    l.clock.advance(500);
    refused = l.once(u"actions/order-quote"_s, u"order-quote"_s);
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.failure->message(), cooldownMessage(u"ثانية"_s));
    EXPECT_EQ(refused.failure->retryAfter(), 1);
    // Less than a whole second left counts as none.
    l.clock.advance(600);
    EXPECT_EQ(l.limiter.remainingCooldownSeconds(), 0);
    EXPECT_TRUE(l.once(u"orders"_s).value);

    l.limiter.recordServerThrottle(600); // clamped down to 120 s
    EXPECT_EQ(l.limiter.remainingCooldownSeconds(), 120);
    l.limiter.recordServerThrottle(30); // shorter: does not shorten
    EXPECT_EQ(l.limiter.remainingCooldownSeconds(), 120);
    l.clock.advance(100'000);
    l.limiter.recordServerThrottle(30); // now longer than the 20 s left: lengthens
    EXPECT_EQ(l.limiter.remainingCooldownSeconds(), 30);
    l.clock.advance(30'000);
    EXPECT_EQ(l.limiter.remainingCooldownSeconds(), 0);
    EXPECT_TRUE(l.once(u"orders"_s).value);
}

TEST(RateLimiter, RefusalsDuringACooldownRecordNothing)
{
    Limiter l;
    l.limiter.recordServerThrottle(10);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(l.once(u"orders"_s).failure);
    l.clock.advance(10'000);
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(l.once(u"orders"_s).value) << i;
}
