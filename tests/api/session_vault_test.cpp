#include "api/gateway_fixture.h"
#include "platform/host_reply.h"
#include "platform/platform_texts.h"
#include "platform/session_vault.h"

#include <gtest/gtest.h>

using namespace selvaro;
using namespace selvaro::api;
using namespace selvaro::test;
using namespace Qt::StringLiterals;

TEST(SessionVault, ReadsWritesAndClearsOverTheChannel)
{
    ScriptedVault host;
    platform::SessionVault vault(&host.messenger());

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

TEST(SessionVault, ChannelErrorsReachTheCallerAsFailures)
{
    ScriptedVault host;
    platform::SessionVault vault(&host.messenger());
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
        // The host's English message is for logs; the pharmacist reads an Arabic sentence.
        EXPECT_EQ(failure->message(), platform::vaultUnavailableText());
    }

    // No host at all, and a host without the vault methods, fail the same way.
    platform::SessionVault unconnected(nullptr);
    EXPECT_TRUE(run(unconnected.read()).failure);
    channel::MethodDispatcher nothing;
    channel::LocalMessenger bare;
    bare.setDispatcher(QString::fromLatin1(channel::kSessionVaultChannel), &nothing);
    platform::SessionVault notImplemented(&bare);
    const Captured<void> cleared = run(notImplemented.clear());
    ASSERT_TRUE(cleared.failure);
    EXPECT_EQ(cleared.failure->code(), u"vault"_s);
}

// Every code the host sends has its Arabic sentence, and the texts of this build name the
// system it was built for.
TEST(PlatformTexts, HostCodesReadAsArabicSentencesForThisSystem)
{
    const char *codes[] = {"vault", "vault-missing", "image", "image-size", "audio-device",
                           "audio-resource", "audio-playback", "channel"};
    QStringList seen;
    for (const char *code : codes) {
        SCOPED_TRACE(code);
        const QString text = platform::hostFailureText(QString::fromLatin1(code));
        EXPECT_FALSE(text.isEmpty());
        EXPECT_EQ(text.front().script(), QChar::Script_Arabic) << text.toStdString();
        EXPECT_FALSE(text.contains(u"unavailable"_s));
        seen.append(text);
    }
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), int(std::size(codes)));
    EXPECT_TRUE(platform::hostFailureText(u"audio-playback"_s).endsWith(u"audio-playback"_s));

    const QString other = platform::platformName() == u"Linux" ? u"Windows"_s : u"Linux"_s;
    const QString systemTexts[] = {platform::loginPillText(),        platform::versionChipText(),
                                   platform::soundTestPlayedText(),  platform::soundChannelMissingText(),
                                   platform::soundDeviceMissingText(), platform::soundResourceMissingText(),
                                   platform::soundFailedText(),      platform::vaultUnavailableText(),
                                   platform::vaultMissingText()};
    for (const QString &text : systemTexts) {
        EXPECT_FALSE(text.contains(other)) << text.toStdString();
        if (platform::platformName() == u"Linux") {
            EXPECT_FALSE(text.contains(u"المثبّت"_s)) << text.toStdString(); // the package, not the installer
        }
    }
    EXPECT_TRUE(platform::loginPillText().endsWith(platform::platformName()));
}
