#include "common/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

#if defined(Q_OS_LINUX)
#include <QLibrary>
#endif

namespace selvaro {

namespace {

// OpenSSL's digest entry points. On Linux the library is opened on the first digest, not
// with the program: binding its thousands of symbols at load time held up the first frame
// for a check that runs only when a package is downloaded.
struct Digest {
    decltype(&EVP_MD_CTX_new) ctxNew = nullptr;
    decltype(&EVP_MD_CTX_free) ctxFree = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) finish = nullptr;

    bool complete() const { return ctxNew && ctxFree && sha256 && init && update && finish; }
};

const Digest &digest()
{
    static const Digest functions = [] {
        Digest d;
#if defined(Q_OS_LINUX)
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
#else
        d = {&EVP_MD_CTX_new,    &EVP_MD_CTX_free,  &EVP_sha256,
             &EVP_DigestInit_ex, &EVP_DigestUpdate, &EVP_DigestFinal_ex};
#endif
        return d;
    }();
    return functions;
}

} // namespace

struct Sha256::Context {
    EVP_MD_CTX *ctx = nullptr;
    ~Context()
    {
        if (ctx)
            digest().ctxFree(ctx);
    }
};

Sha256::Sha256() : m_context(std::make_unique<Context>())
{
    const Digest &d = digest();
    if (!d.complete())
        throw std::runtime_error("SHA-256 is not available");
    m_context->ctx = d.ctxNew();
    if (!m_context->ctx || d.init(m_context->ctx, d.sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::addData(QByteArrayView data)
{
    if (!data.isEmpty())
        digest().update(m_context->ctx, data.data(), size_t(data.size()));
}

QByteArray Sha256::result()
{
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    digest().finish(m_context->ctx, reinterpret_cast<unsigned char *>(out.data()), &length);
    out.truncate(int(length));
    return out;
}

QByteArray Sha256::hash(QByteArrayView data)
{
    Sha256 sha;
    sha.addData(data);
    return sha.result();
}

} // namespace selvaro
