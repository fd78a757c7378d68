// Linked against the host resources without the message tone.
#include "host_test_support.h"
#include "host_texts.h"
#include "host_window.h"

#include <gtest/gtest.h>

using namespace selvaro::host;
using namespace selvaro::host::test;
using selvaro::channel::Reply;
using namespace Qt::StringLiterals;

TEST(HostWithoutMessageTone, MessageAlertsAnswerAudioResourceAndOthersStillPlay)
{
    // Even with outputs present the missing resource is found first; a counted output makes
    // the resource the only thing that can fail for the message tone.
    const bool realOutput = TonePlayer::platformOutputCount() > 0;
    if (!realOutput && testServicesExpected())
        FAIL() << "scripts/test started no sound server with an output";
    int flashes = 0;
    HostWindowOptions options;
    options.flash = [&](QWidget *) { ++flashes; };
    HostWindow window(std::move(options));

    const auto message = callHostAndWait(window.messenger(), u"alert"_s, QVariantMap{{u"tone"_s, u"message"_s}});
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, Reply::Kind::Error);
    EXPECT_EQ(message->code, u"audio-resource"_s);
    EXPECT_EQ(message->message, texts::audioUnavailable());
    EXPECT_EQ(flashes, 1);

    const AudioProbeResult probe = window.tones().PlayAlertResource(false, int(Tone::Message));
    EXPECT_FALSE(probe.resourcePresent);
    EXPECT_EQ(probe.deviceCount, TonePlayer::platformOutputCount());

    const auto alert = callHostAndWait(window.messenger(), u"alert"_s, QVariantMap{{u"tone"_s, u"brand"_s}});
    ASSERT_TRUE(alert);
    if (realOutput) {
        EXPECT_TRUE(alert->isSuccess()) << qPrintable(alert->code);
        EXPECT_TRUE(window.tones().isPlaying(Tone::Alert));
    } else {
        EXPECT_EQ(alert->code, u"audio-device"_s);
    }
    EXPECT_EQ(flashes, 2);
}
