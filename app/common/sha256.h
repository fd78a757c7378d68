#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace selvaro {

// SHA-256 over data fed in pieces, through OpenSSL's digest (which uses the processor's SHA
// instructions where it has them; Qt's own code runs at a third of that speed).
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void addData(QByteArrayView data);
    // The 32-byte digest; the object is spent afterwards.
    QByteArray result();
    static QByteArray hash(QByteArrayView data);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace selvaro
