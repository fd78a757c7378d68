#pragma once

#include "channel/method_dispatcher.h"
#include "picker.h"
#include "sound.h"
#include "vault.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

class QWidget;

namespace selvaro::host {

// The five host methods of "selvaro/session_vault", in the order they are matched.
inline constexpr const char *kHostMethods[] = {"alert", "pickProductImage", "read", "write",
                                               "clear"};

// Draws attention to a window (caption and taskbar) until the user brings it forward.
using WindowFlasher = std::function<void(QWidget *window)>;
void flashUntilActive(QWidget *window);

// What the handler works with; the window provides the real ones, tests their own.
struct HostServices {
    QWidget *window = nullptr;         // owner of the dialog, target of the flash
    CredentialStore *vault = nullptr;  // the session vault
    TonePlayer *tones = nullptr;       // the alert tones
    FilePicker pickFile;               // the photo dialog
    WindowFlasher flash;               // the caption/taskbar flash
};

// Answers the host's method calls. Calls are taken one at a time in arrival order: a call
// that waits (the credential store answers asynchronously, the photo dialog is modal) holds
// back the calls after it until it is answered. Every call is answered exactly once.
class HostChannelHandler : public QObject
{
    Q_OBJECT
public:
    explicit HostChannelHandler(HostServices services, QObject *parent = nullptr);
    ~HostChannelHandler() override;

    // Adds the five methods to the dispatcher. The dispatcher may outlive the handler: a call
    // reaching it afterwards is answered by the dispatcher's unanswered-call error.
    void install(channel::MethodDispatcher &dispatcher);

private:
    using Finish = std::function<void()>;
    using Call = std::function<void(Finish)>;

    void enqueue(Call call);
    void takeNext();

    void alert(const QVariant &argument, const channel::PendingReply &reply, Finish finish);
    void pickProductImage(const channel::PendingReply &reply);
    void read(const channel::PendingReply &reply, Finish finish);
    void write(const QVariant &argument, const channel::PendingReply &reply, Finish finish);
    void clear(const channel::PendingReply &reply, Finish finish);

    HostServices m_services;
    std::deque<Call> m_queue;
    bool m_busy = false;
    bool m_taking = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace selvaro::host
