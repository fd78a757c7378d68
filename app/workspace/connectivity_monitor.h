#pragma once

#include <QNetworkInformation>
#include <QObject>

namespace selvaro::workspace {

class PharmacyWorkspace;

// Watches the system's connectivity reports and locks the workspace when one says there is
// no network at all. Regaining a network never reconnects by itself: the pharmacist does
// that from the offline panel. Owned by the shell.
class ConnectivityMonitor : public QObject
{
    Q_OBJECT
public:
    explicit ConnectivityMonitor(PharmacyWorkspace &workspace, QObject *parent = nullptr);

    // Loads the platform's default connectivity backend and listens to it. False when none
    // loads: then no report ever arrives and the workspace simply keeps working.
    bool start();
    // Stops listening (the shell calls it when the root view goes away).
    void stop();
    bool listening() const { return m_listening; }

    // One report of the platform.
    void report(QNetworkInformation::Reachability reachability);
    // A report of no network: no connection of any kind is active.
    static bool meansNoNetwork(QNetworkInformation::Reachability reachability);

private:
    PharmacyWorkspace &m_workspace;
    QMetaObject::Connection m_connection;
    bool m_listening = false;
};

} // namespace selvaro::workspace
