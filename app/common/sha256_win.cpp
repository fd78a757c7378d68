#include "common/sha256_digest.h"

namespace selvaro::sha256_digest {

// On Windows (and any system but Linux) the program links OpenSSL's crypto library.
Digest loadDigest()
{
    return {&EVP_MD_CTX_new,    &EVP_MD_CTX_free,  &EVP_sha256,
            &EVP_DigestInit_ex, &EVP_DigestUpdate, &EVP_DigestFinal_ex};
}

} // namespace selvaro::sha256_digest
