#include "workspace/connectivity_monitor.h"

#include "workspace/pharmacy_workspace.h"

namespace selvaro::workspace {

ConnectivityMonitor::ConnectivityMonitor(PharmacyWorkspace &workspace, QObject *parent)
    : QObject(parent)
    , m_workspace(workspace)
{
}

bool ConnectivityMonitor::start()
{
    if (m_listening)
        return true;
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return false;
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return false;
    // Only changes are reports; the state at start is not one (a start without network
    // shows the failure of the first request instead).
    m_connection = connect(info, &QNetworkInformation::reachabilityChanged, this,
                           &ConnectivityMonitor::report);
    m_listening = true;
    return true;
}

void ConnectivityMonitor::stop()
{
    disconnect(m_connection);
    m_listening = false;
}

bool ConnectivityMonitor::meansNoNetwork(QNetworkInformation::Reachability reachability)
{
    // Unknown means the backend cannot tell, which is not a report of no network.
    return reachability == QNetworkInformation::Reachability::Disconnected;
}

void ConnectivityMonitor::report(QNetworkInformation::Reachability reachability)
{
    if (meansNoNetwork(reachability))
        m_workspace.lock();
}

} // namespace selvaro::workspace
