#pragma once

#include <string>

namespace selvaro::backend {

struct TlsFiles {
    std::string caCert;      // the certificate clients trust (SELVARO_CA_FILE)
    std::string serverCert;
    std::string serverKey;
};

// Makes a private certificate authority and a server certificate for 127.0.0.1 and localhost in
// dir on first start; later starts reuse them. Keys are written readable by the owner only.
bool ensureTlsFiles(const std::string &dir, TlsFiles *files, std::string *error);

} // namespace selvaro::backend
