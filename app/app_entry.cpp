/*
 * Hands the host's startup data to the root view, with the linked desk module where one is built
 * in; a null startup gives null.
 */
#include "app_entry.h"

#include "shell/root_view.h"

#if defined(SELVARO_DESK_LINKED)
#include "shell/desk_module.h"
#endif

extern "C" QWidget *selvaro_app_create(const selvaro::AppStartup *startup)
{
    if (!startup)
        return nullptr;
#if defined(SELVARO_DESK_LINKED)
    return selvaro::shell::createRootView(*startup, &selvaro::shell::linkedDeskModule());
#else
    return selvaro::shell::createRootView(*startup);
#endif
}
