#include "api/gateway_fixture.h"
#include "platform/session_vault.h"

#include <gtest/gtest.h>

using namespace selvaro;
using namespace selvaro::api;
using namespace selvaro::test;
using namespace Qt::StringLiterals;

TEST(WindowsSessionVault, ReadsWritesAndClearsOverTheChannel)
{
    ScriptedVault host;
    platform::WindowsSessionVault vault(&host.messenger());

    Captured<std::optional<QString>> empty = run(vault.read());
    ASSERT_TRUE(empty.value);
    EXPECT_FALSE(*empty.value); // nothing stored is null, not an error

    ASSERT_TRUE(run(vault.write(u"refresh-تجربة"_s)).value);
    Captured<std::optional<QString>> read = run(vault.read());
    ASSERT_TRUE(read.value && *read.value);
    EXPECT_EQ(**read.value, u"refresh-تجربة"_s);

    ASSERT_TRUE(run(vault.clear()).value);
    EXPECT_FALSE(host.stored);
    EXPECT_EQ(host.log, (QStringList{u"read"_s, u"write:refresh-تجربة"_s, u"read"_s, u"clear"_s}));
}

TEST(WindowsSessionVault, ChannelErrorsReachTheCallerAsFailures)
{
    ScriptedVault host;
    platform::WindowsSessionVault vault(&host.messenger());
    for (int step = 0; step < 3; ++step) {
        host.failNext = true;
        std::optional<ApiFailure> failure;
        if (step == 0)
            failure = run(vault.read()).failure;
        else if (step == 1)
            failure = run(vault.write(u"t"_s)).failure;
        else
            failure = run(vault.clear()).failure;
        ASSERT_TRUE(failure) << step;
        EXPECT_EQ(failure->code(), u"vault"_s);
        EXPECT_EQ(failure->message(), u"Windows credential storage unavailable"_s);
    }

    // No host at all, and a host without the vault methods, fail the same way.
    platform::WindowsSessionVault unconnected(nullptr);
    EXPECT_TRUE(run(unconnected.read()).failure);
    channel::MethodDispatcher nothing;
    channel::LocalMessenger bare;
    bare.setDispatcher(QString::fromLatin1(channel::kSessionVaultChannel), &nothing);
    platform::WindowsSessionVault notImplemented(&bare);
    const Captured<void> cleared = run(notImplemented.clear());
    ASSERT_TRUE(cleared.failure);
    EXPECT_EQ(cleared.failure->code(), u"vault"_s);
}
