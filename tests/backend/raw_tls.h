#pragma once

// A TLS client driven by hand, for what a well-behaved client never does: stop in the middle
// of a handshake or a body, trickle its bytes, send heads no route knows, or come from another
// loopback address.
#include <openssl/ssl.h>

#include <string>

namespace selvaro::test {

struct RawReply {
    int status = 0; // 0: the connection ended (or the wait ran out) before a reply
    std::string head;
    std::string body;
    std::string header(const std::string &name) const;
};

class RawTls
{
public:
    // Connects to 127.0.0.1:port, from `source` (another loopback address) when given.
    explicit RawTls(int port, const std::string &source = {});
    ~RawTls();
    RawTls(const RawTls &) = delete;
    RawTls &operator=(const RawTls &) = delete;

    bool connected() const { return fd_ >= 0; }
    bool handshake();
    // Sends the first flight of a handshake and nothing more.
    bool startHandshake();
    // Sends raw bytes on the socket, outside TLS.
    bool sendPlain(const std::string &bytes);
    // One TLS record per call.
    bool send(const std::string &bytes);
    // Waits up to `millis` for a whole reply (its head and a Content-Length body), skipping
    // interim 1xx replies.
    RawReply reply(int millis = 10000);
    // Whether the server ends the connection within `millis` (EOF or reset).
    bool closedWithin(int millis);
    // Resets the connection instead of closing it.
    void abort();

private:
    void setTimeout(int millis);

    int fd_ = -1;
    SSL_CTX *ctx_ = nullptr;
    SSL *ssl_ = nullptr;
    std::string pending_;
};

// An HTTP/1.1 request head with the given extra header lines.
std::string requestHead(const std::string &method, const std::string &target,
                        const std::string &headers = {});

} // namespace selvaro::test
