#include "common/sha256_digest.h"

#include <QLibrary>

namespace selvaro::sha256_digest {

// On Linux the library is opened on the first digest, not with the program: binding its
// thousands of symbols at load time held up the first frame for a check that runs only when a
// package is downloaded.
Digest loadDigest()
{
    Digest d;
    // Never unloaded: the functions stay in use until the process ends.
    QLibrary library(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR);
    if (!library.load())
        return d;
    d.ctxNew = reinterpret_cast<decltype(d.ctxNew)>(library.resolve("EVP_MD_CTX_new"));
    d.ctxFree = reinterpret_cast<decltype(d.ctxFree)>(library.resolve("EVP_MD_CTX_free"));
    d.sha256 = reinterpret_cast<decltype(d.sha256)>(library.resolve("EVP_sha256"));
    d.init = reinterpret_cast<decltype(d.init)>(library.resolve("EVP_DigestInit_ex"));
    d.update = reinterpret_cast<decltype(d.update)>(library.resolve("EVP_DigestUpdate"));
    d.finish = reinterpret_cast<decltype(d.finish)>(library.resolve("EVP_DigestFinal_ex"));
    return d;
}

} // namespace selvaro::sha256_digest
