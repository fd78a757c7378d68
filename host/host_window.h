#pragma once

#include "channel/method_channel.h"
#include "channel/method_dispatcher.h"
#include "host_channel.h"

#include <QMainWindow>

#include <memory>

namespace selvaro::host {

inline constexpr char kWindowTitle[] = "سلفارو للصيدلي";
inline constexpr QPoint kWindowOrigin{10, 10};
inline constexpr QSize kWindowSize{1280, 720};
inline constexpr QSize kWindowMinimumSize{960, 640};

// Choices a test makes instead of the real platform pieces; empty members keep the real ones.
struct HostWindowOptions {
    std::unique_ptr<CredentialStore> vault;
    TonePlayer::DeviceCounter countAudioOutputs;
    TonePlayer::ToneSource toneSource;
    QString toneModule; // empty: toneModulePath()
    FilePicker pickFile;
    WindowFlasher flash;
};

// The one top-level window. It owns the native channel (messenger, dispatcher and the handler
// of the five host methods) and the application's root view inside it.
//
// The window stays hidden until the root view is complete: showWhenReady() waits for the
// event loop to settle the root view's own start-up work, polishes and lays out the whole
// tree, and only then maps the window, so its first frame is the finished screen and never an
// empty or half-built one. firstFrameShown() follows once that frame has been painted.
class HostWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit HostWindow(HostWindowOptions options = {});
    ~HostWindow() override;

    // The messenger the application talks to; it outlives the root view.
    channel::BinaryMessenger *messenger();
    const channel::MethodDispatcher &dispatcher() const { return m_dispatcher; }
    TonePlayer &tones() { return *m_tones; }

    // Places the application's root view; the window owns it from now on.
    void setRootView(QWidget *view);

    // Shows the window once its content is ready (see above).
    void showWhenReady();
    bool firstFrameWasShown() const { return m_firstFrameShown; }

signals:
    void firstFrameShown();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void releaseContent();

    // Declared in destruction order's reverse: the dispatcher outlives the messenger, which
    // outlives the root view; the handler goes first.
    channel::MethodDispatcher m_dispatcher;
    std::unique_ptr<channel::LocalMessenger> m_messenger;
    std::unique_ptr<CredentialStore> m_vault;
    std::unique_ptr<TonePlayer> m_tones;
    std::unique_ptr<HostChannelHandler> m_handler;
    bool m_watchingFirstFrame = false;
    bool m_firstFrameShown = false;
};

} // namespace selvaro::host
