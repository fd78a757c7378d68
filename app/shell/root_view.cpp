#include "shell/root_view.h"

#include "app_entry.h"
#include "common/fonts.h"

#include <QWidget>

namespace selvaro::shell {

QWidget *createRootView(const AppStartup &startup)
{
    registerFonts(startup.window);
    auto *root = new QWidget(startup.window);
    root->setObjectName(QStringLiteral("applicationRoot"));
    return root;
}

} // namespace selvaro::shell
