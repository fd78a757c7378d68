#include "common/sha256.h"

#include "common/sha256_digest.h"

#include <stdexcept>

namespace selvaro {

using sha256_digest::Digest;
using sha256_digest::loadDigest;

namespace {

const Digest &digest()
{
    static const Digest functions = loadDigest();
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
