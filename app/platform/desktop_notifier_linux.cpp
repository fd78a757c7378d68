#include "platform/desktop_notifier.h"
#include "platform/freedesktop_notifier.h"

#include <QFutureWatcher>
#include <QtConcurrent>

namespace selvaro::platform {

std::unique_ptr<DesktopNotifier> makeSystemNotifier(QObject *parent)
{
    auto notifier = std::make_unique<FreedesktopNotifier>(parent);
    // Reaching the session bus waits for its greeting: that wait happens on a worker, never
    // on the interface thread. A notice that comes before it is kept until then.
    auto *watcher = new QFutureWatcher<QDBusConnection>(notifier.get());
    QObject::connect(watcher, &QFutureWatcher<QDBusConnection>::finished, notifier.get(),
                     [notifier = notifier.get(), watcher] {
                         notifier->attach(watcher->result());
                         watcher->deleteLater();
                     });
    watcher->setFuture(QtConcurrent::run([] { return QDBusConnection::sessionBus(); }));
    return notifier;
}

} // namespace selvaro::platform
