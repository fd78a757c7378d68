#pragma once

#include <chrono>

namespace selvaro {

using Ms = std::chrono::milliseconds;

// Every duration the client waits for, in one place, with the production values. Tests build
// a Timings with shorter values instead of waiting for the real ones.
struct Timings {
    // Requests.
    Ms readTimeout{20'000};          // one attempt of a read, whole exchange
    Ms readRetryDelay{400};          // before the single retry of a read
    Ms actionTimeout{12'000};
    Ms photoUploadTimeout{60'000};   // the "product-image" action
    Ms prescriptionTimeout{30'000};
    Ms tokenRefreshMargin{60'000};   // the ID token is renewed this long before it expires

    // Rate limiter.
    Ms rateWindow{60'000};
    Ms serverCooldownMin{2'000};
    Ms serverCooldownMax{120'000};
    Ms serverCooldownDefault{15'000}; // when the back end names no retry-after

    // Event stream and live updates.
    Ms streamHeadTimeout{20'000};    // to the stream's status line and headers
    Ms streamSilenceTimeout{35'000}; // no bytes for this long fails the stream
    Ms streamWatchdogInterval{3'000};
    Ms invalidationDelay{650};
    Ms pollInterval{30'000};
    Ms pollFullReloadAge{120'000};   // a live stream still reloads everything this often
    Ms streamReopenImmediate{250};
    Ms streamReopenAfterFirstFailure{1'000};
    Ms streamReopenAfterSecondFailure{2'000};
    int streamFailuresBeforeLock = 3;
    Ms refreshThrottle{3'000};       // a full refresh this soon after the last one does nothing

    // Screens.
    Ms orderAgeRefresh{30'000};
    Ms searchDebounce{250};
    Ms librarySearchDebounce{350};
    Ms suggestionDebounce{500};
    Ms catalogSuggestionDebounce{300}; // the stock editor's name suggestions
    Ms sharedPhotoLookupDebounce{500}; // the stock editor's approved photo lookup
    Ms alertSoundCooldown{2'000};
    Ms alertMessageDisplay{6'000};
    Ms messageDisplay{4'000};        // a screen's or dialog's floating message
    Ms printFailureDisplay{5'000};   // a failed print of the order detail
    Ms reminderCheck{1'000};         // how often the reminder of waiting orders looks again
    Ms barcodeKeyGap{35};            // a barcode reader types faster than this, key to key
    Ms trayMessageDisplay{10'000};   // a tray icon's message, where the system honours it
    Ms themeAnimation{200};
    Ms firstFrameFallback{1'000};    // start-up's deferred work runs by then without a frame
    Ms livePulseInterval{1'100};
    Ms livePulseTransition{500};
    Ms progressFrame{16};            // a progress ring's turn, step to step
    Ms rowSpinnerFrame{40};          // the stock list's ring on a row whose photo is busy
    Ms dialogClosingTransition{150}; // a business dialog fades out before it answers
    Ms photoDownloadTimeout{20'000}; // a medicine photo's whole download

    // Application update.
    Ms updateHeadTimeout{240'000};   // to the installer download's status line and headers
    Ms updateStallTimeout{30'000};   // the longest the installer's body may go without a byte

    static const Timings &production()
    {
        static const Timings t;
        return t;
    }
};

} // namespace selvaro
