#pragma once

#include <openssl/evp.h>

namespace selvaro::sha256_digest {

// OpenSSL's digest entry points, as Sha256 calls them.
struct Digest {
    decltype(&EVP_MD_CTX_new) ctxNew = nullptr;
    decltype(&EVP_MD_CTX_free) ctxFree = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) finish = nullptr;

    bool complete() const { return ctxNew && ctxFree && sha256 && init && update && finish; }
};

// The entry points as this system reaches them (sha256_linux.cpp, sha256_win.cpp); an
// incomplete Digest when the library is missing. Called once, on the first digest.
Digest loadDigest();

} // namespace selvaro::sha256_digest
