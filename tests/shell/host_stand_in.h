#pragma once

#include "app_entry.h"
#include "memory_vault.h"

#include <QVBoxLayout>
#include <QWidget>

namespace selvaro::test {

// What the host hands the application, without the host: a vault in memory and a plain window
// whose layout takes the root view edge to edge.
struct HostStandIn : LocalVaultHost {
    HostStandIn() { layout->setContentsMargins(0, 0, 0, 0); }

    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    AppStartup startup{&messenger, {}, &window};
};

} // namespace selvaro::test
