#include "shell/root_view.h"

#include "app_entry.h"

#include <QWidget>

namespace selvaro::shell {

QWidget *createRootView(const AppStartup &startup)
{
    auto *root = new QWidget(startup.window);
    root->setObjectName(QStringLiteral("applicationRoot"));
    return root;
}

} // namespace selvaro::shell
