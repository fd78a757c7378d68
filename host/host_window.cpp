#include "host_window.h"

#include "title_bar.h"

#include <QCloseEvent>
#include <QLayout>
#include <QTimer>
#include <QWindow>

namespace selvaro::host {

HostWindow::HostWindow(HostWindowOptions options)
    : m_messenger(std::make_unique<channel::LocalMessenger>()),
      m_vault(options.vault ? std::move(options.vault) : createPlatformCredentialStore()),
      // The tones start loading once the first frame is on screen (see there).
      m_tones(std::make_unique<TonePlayer>(std::move(options.countAudioOutputs), nullptr,
                                           std::move(options.toneSource),
                                           std::move(options.toneModule)))
{
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    setMinimumSize(kWindowMinimumSize);
    resize(kWindowSize);
    move(kWindowOrigin);

    HostServices services;
    services.window = this;
    services.vault = m_vault.get();
    services.tones = m_tones.get();
    services.pickFile = std::move(options.pickFile);
    services.flash = std::move(options.flash);
    m_handler = std::make_unique<HostChannelHandler>(std::move(services));
    m_handler->install(m_dispatcher);
    m_messenger->setDispatcher(QLatin1String(channel::kSessionVaultChannel), &m_dispatcher);

    // Loading the tone module (and with it the sound system's libraries), starting the sound
    // system and reading the tones is nothing the first frame shows: all of it begins right
    // after that frame, long before anyone could raise an alert. An alert that comes
    // earlier still (or in a window never shown) loads its tone itself and is answered once
    // the tone is ready.
    connect(
        this, &HostWindow::firstFrameShown, this,
        [this] {
            if (m_tones)
                m_tones->preload();
        },
        Qt::QueuedConnection);
}

HostWindow::~HostWindow()
{
    releaseContent();
}

channel::BinaryMessenger *HostWindow::messenger()
{
    return m_messenger.get();
}

void HostWindow::setRootView(QWidget *view)
{
    setCentralWidget(view);
}

void HostWindow::showWhenReady()
{
    // Queued, so whatever the root view posted while it was being built is handled first.
    QTimer::singleShot(0, this, [this] {
        ensurePolished();
        if (layout())
            layout()->activate();
        create();
        // The title bar takes the system's theme before the window is first seen.
        applyTitleBarTheme(*this);
        if (QWindow *handle = windowHandle(); handle && !m_watchingFirstFrame) {
            handle->installEventFilter(this);
            m_watchingFirstFrame = true;
        }
        show();
    });
}

bool HostWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (m_watchingFirstFrame && watched == windowHandle() && event->type() == QEvent::Expose
        && windowHandle()->isExposed()) {
        // The widgets paint and flush while this expose is handled; the queued call runs
        // after that, when the first frame is on screen.
        watched->removeEventFilter(this);
        m_watchingFirstFrame = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_firstFrameShown = true;
                emit firstFrameShown();
            },
            Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

bool HostWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    if (isColourisationChange(eventType, message))
        applyTitleBarTheme(*this);
    return QMainWindow::nativeEvent(eventType, message, result);
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    // No tone outlives the window.
    m_tones->stop();
    QMainWindow::closeEvent(event);
}

void HostWindow::releaseContent()
{
    // Sound first, then the channel's handler, then the root view; the messenger and the
    // dispatcher go last, since the root view still holds the messenger until it is deleted.
    if (m_tones)
        m_tones->stop();
    m_handler.reset();
    delete takeCentralWidget();
    m_tones.reset();
    m_vault.reset();
}

} // namespace selvaro::host
