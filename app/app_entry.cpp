#include "app_entry.h"

#include "shell/root_view.h"

extern "C" QWidget *selvaro_app_create(const selvaro::AppStartup *startup)
{
    if (!startup)
        return nullptr;
    return selvaro::shell::createRootView(*startup);
}
