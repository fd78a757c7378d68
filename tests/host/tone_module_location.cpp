// The test programs are built outside bin/, where no data/ folder holds the tone module: they
// point the players at the module the build made, before any test runs.
#include "sound.h"

namespace {

const bool g_located = [] {
    selvaro::host::setToneModulePath(QStringLiteral(SELVARO_TONE_MODULE));
    return true;
}();

} // namespace
