// The one symbol data/libselvaro_desk.so exports.
#include "app_entry.h"
#include "shell/desk_module.h"

extern "C" SELVARO_APP_EXPORT const selvaro::shell::DeskModule *selvaro_desk_module()
{
    return &selvaro::shell::linkedDeskModule();
}
