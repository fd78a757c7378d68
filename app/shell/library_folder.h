#pragma once

#include <QString>

namespace selvaro::shell {

// The folder of the library this code was loaded from, where the desk module lies beside it;
// one file per system.
QString libraryFolder();

} // namespace selvaro::shell
