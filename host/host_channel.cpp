#include "host_channel.h"

#include "host_texts.h"

#include <QApplication>
#include <QVariantMap>
#include <QWidget>

#include <cstring>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace selvaro::host {

namespace {

using channel::PendingReply;
using channel::Reply;

Reply vaultError(const QString &message)
{
    return Reply::error(QStringLiteral("vault"), message);
}

Reply storageUnavailable()
{
    return vaultError(texts::storageUnavailable());
}

// No credential store on this system: a write cannot keep anything. The application tells
// this apart from a store that failed: signing in goes on without remembering the session.
Reply storageMissing()
{
    return Reply::error(QStringLiteral("vault-missing"), texts::storageMissing());
}

const QString kInvalidToken = QStringLiteral("Invalid session token");

void wipe(QString &text)
{
    if (text.isEmpty())
        return;
    // Only our own copy is left once the reply has been encoded.
    std::memset(static_cast<void *>(const_cast<QChar *>(text.constData())), 0,
                std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace

void wipe(QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // Written through the shared buffer on purpose: the store's job that produced the bytes
    // may still share them until it is deleted, and its copy must go too.
    std::memset(const_cast<char *>(bytes.constData()), 0, std::size_t(bytes.size()));
    bytes.clear();
}

void flashUntilActive(QWidget *window)
{
    if (!window)
        return;
#if defined(Q_OS_WIN)
    // Caption and taskbar button together, at the system's rate, until the window comes to
    // the foreground.
    FLASHWINFO flash{};
    flash.cbSize = sizeof(flash);
    // A window that was never shown has nothing to flash yet.
    const WId shown = window->window()->internalWinId();
    if (!shown)
        return;
    flash.hwnd = reinterpret_cast<HWND>(shown);
    flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    flash.uCount = 5;
    flash.dwTimeout = 0;
    FlashWindowEx(&flash);
#else
    // A zero duration keeps the caption and taskbar entry flashing until the window is
    // brought forward.
    QApplication::alert(window, 0);
#endif
}

HostChannelHandler::HostChannelHandler(HostServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    if (!m_services.flash)
        m_services.flash = &flashUntilActive;
    if (!m_services.pickFile)
        m_services.pickFile = &showProductImageDialog;
}

HostChannelHandler::~HostChannelHandler()
{
    *m_alive = false;
    // Calls still waiting are dropped with the queue; each is then answered with the
    // channel's unanswered-call error.
}

void HostChannelHandler::install(channel::MethodDispatcher &dispatcher)
{
    QPointer<HostChannelHandler> self(this);
    auto add = [&](const char *name, std::function<void(HostChannelHandler *, const QVariant &,
                                                        const PendingReply &, Finish)>
                                         handle) {
        dispatcher.addMethod(QLatin1String(name),
                             [self, handle](const QVariant &argument, PendingReply reply) {
                                 if (!self)
                                     return;
                                 HostChannelHandler *handler = self;
                                 handler->enqueue([handler, handle, argument, reply](Finish finish) {
                                     handle(handler, argument, reply, std::move(finish));
                                 });
                             });
    };
    add(kHostMethods[0], [](HostChannelHandler *h, const QVariant &argument,
                            const PendingReply &reply, Finish finish) {
        h->alert(argument, reply, std::move(finish));
    });
    add(kHostMethods[1], [](HostChannelHandler *h, const QVariant &, const PendingReply &reply,
                            Finish finish) {
        h->pickProductImage(reply);
        finish();
    });
    add(kHostMethods[2], [](HostChannelHandler *h, const QVariant &, const PendingReply &reply,
                            Finish finish) { h->read(reply, std::move(finish)); });
    add(kHostMethods[3], [](HostChannelHandler *h, const QVariant &argument,
                            const PendingReply &reply,
                            Finish finish) { h->write(argument, reply, std::move(finish)); });
    add(kHostMethods[4], [](HostChannelHandler *h, const QVariant &, const PendingReply &reply,
                            Finish finish) { h->clear(reply, std::move(finish)); });
}

void HostChannelHandler::enqueue(Call call)
{
    m_queue.push_back(std::move(call));
    takeNext();
}

void HostChannelHandler::takeNext()
{
    // A call that finishes at once lets the loop go on; one that finishes later (or from a
    // nested event loop, as the modal dialog runs) comes back here through its finish.
    if (m_taking)
        return;
    m_taking = true;
    while (!m_busy && !m_queue.empty()) {
        Call call = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        std::weak_ptr<bool> alive = m_alive;
        call([this, alive] {
            if (alive.expired() || !*alive.lock())
                return;
            m_busy = false;
            takeNext();
        });
    }
    m_taking = false;
}

void HostChannelHandler::alert(const QVariant &argument, const PendingReply &reply, Finish finish)
{
    // The flash comes first, whatever the argument says, and is not undone by a failure.
    m_services.flash(m_services.window);

    bool sound = true;
    Tone tone = Tone::Alert;
    if (argument.typeId() == QMetaType::QVariantMap) {
        const QVariantMap options = argument.toMap();
        const QVariant soundOption = options.value(QStringLiteral("sound"));
        if (soundOption.typeId() == QMetaType::Bool)
            sound = soundOption.toBool();
        const QVariant toneOption = options.value(QStringLiteral("tone"));
        if (toneOption.typeId() == QMetaType::QString
            && toneOption.toString() == QLatin1String("message"))
            tone = Tone::Message;
    }
    if (!sound) {
        reply.send(Reply::success());
        finish();
        return;
    }
    if (!m_services.tones) {
        reply.send(Reply::error(QLatin1String(kAudioResourceMissing), texts::audioUnavailable()));
        finish();
        return;
    }
    // Answered once the sound system has taken the tone or turned it down; meanwhile the
    // event loop runs on as usual (the calls behind this one wait in the queue).
    m_services.tones->play(int(tone), [reply, finish = std::move(finish)](AudioProbeResult result) {
        if (result.playbackAccepted)
            reply.send(Reply::success());
        else
            reply.send(Reply::error(result.errorCode, texts::audioUnavailable()));
        finish();
    });
}

void HostChannelHandler::pickProductImage(const PendingReply &reply)
{
    const PickedFile picked = m_services.pickFile(m_services.window);
    reply.send(productImageReply(picked));
}

void HostChannelHandler::read(const PendingReply &reply, Finish finish)
{
    m_services.vault->read([reply, finish = std::move(finish)](CredentialStore::Result result) {
        switch (result.status) {
        case CredentialStore::Status::Ok: {
            QString text = QString::fromUtf8(result.secret);
            wipe(result.secret);
            reply.send(Reply::success(text));
            wipe(text);
            break;
        }
        case CredentialStore::Status::NotFound:
        case CredentialStore::Status::Missing: // without a store nothing is stored
            reply.send(Reply::success());
            break;
        case CredentialStore::Status::Unavailable:
            reply.send(storageUnavailable());
            break;
        }
        finish();
    });
}

void HostChannelHandler::write(const QVariant &argument, const PendingReply &reply, Finish finish)
{
    QByteArray secret;
    if (argument.typeId() == QMetaType::QString)
        secret = argument.toString().toUtf8();
    if (secret.isEmpty() || secret.size() > kVaultMaxSecretBytes) {
        reply.send(vaultError(kInvalidToken));
        finish();
        return;
    }
    m_services.vault->write(secret, [reply, finish = std::move(finish)](CredentialStore::Result result) {
        if (result.status == CredentialStore::Status::Ok)
            reply.send(Reply::success());
        else if (result.status == CredentialStore::Status::Missing)
            reply.send(storageMissing());
        else
            reply.send(storageUnavailable());
        finish();
    });
    // The store shares the bytes until its job has run; our reference is simply let go.
}

void HostChannelHandler::clear(const PendingReply &reply, Finish finish)
{
    m_services.vault->remove([reply, finish = std::move(finish)](CredentialStore::Result result) {
        // Nothing stored, or no store at all: either way nothing is left.
        if (result.status == CredentialStore::Status::Ok || result.status == CredentialStore::Status::NotFound
            || result.status == CredentialStore::Status::Missing)
            reply.send(Reply::success());
        else
            reply.send(storageUnavailable());
        finish();
    });
}

} // namespace selvaro::host
