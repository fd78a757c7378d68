#include "raw_tls.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <strings.h>

namespace selvaro::test {

std::string RawReply::header(const std::string &name) const
{
    const std::string needle = "\r\n" + name + ":";
    for (size_t at = 0; (at = head.find("\r\n", at)) != std::string::npos; at += 2) {
        if (strncasecmp(head.c_str() + at, needle.c_str(), needle.size()) != 0)
            continue;
        size_t from = at + needle.size();
        while (from < head.size() && head[from] == ' ')
            ++from;
        return head.substr(from, head.find("\r\n", from) - from);
    }
    return {};
}

std::string requestHead(const std::string &method, const std::string &target,
                        const std::string &headers)
{
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

RawTls::RawTls(int port, const std::string &source)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!source.empty()) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    ctx_ = SSL_CTX_new(TLS_client_method());
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    SSL_set_tlsext_host_name(ssl_, "localhost");
    setTimeout(10000);
}

RawTls::~RawTls()
{
    if (ssl_)
        SSL_free(ssl_);
    if (ctx_)
        SSL_CTX_free(ctx_);
    if (fd_ >= 0)
        ::close(fd_);
}

void RawTls::setTimeout(int millis)
{
    timeval tv{millis / 1000, (millis % 1000) * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool RawTls::handshake()
{
    ERR_clear_error();
    return fd_ >= 0 && SSL_connect(ssl_) == 1;
}

bool RawTls::startHandshake()
{
    // The ClientHello goes out with the first call; the server's answer is never read.
    if (fd_ < 0)
        return false;
    timeval tv{0, 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ERR_clear_error();
    SSL_connect(ssl_);
    setTimeout(10000);
    return true;
}

bool RawTls::sendPlain(const std::string &bytes)
{
    return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                           static_cast<ssize_t>(bytes.size());
}

bool RawTls::send(const std::string &bytes)
{
    ERR_clear_error();
    return fd_ >= 0 && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) ==
                           static_cast<int>(bytes.size());
}

RawReply RawTls::reply(int millis)
{
    RawReply r;
    if (fd_ < 0)
        return r;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    setTimeout(100);
    char buffer[16384];
    for (;;) {
        const size_t headEnd = pending_.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            const int status = std::atoi(pending_.c_str() + pending_.find(' ') + 1);
            if (status >= 100 && status < 200) {
                pending_.erase(0, headEnd + 4);
                continue;
            }
            RawReply candidate;
            candidate.head = pending_.substr(0, headEnd + 2);
            const size_t length =
                std::strtoull(candidate.header("Content-Length").c_str(), nullptr, 10);
            if (pending_.size() >= headEnd + 4 + length) {
                candidate.status = status;
                candidate.body = pending_.substr(headEnd + 4, length);
                pending_.erase(0, headEnd + 4 + length);
                r = candidate;
                break;
            }
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
        ERR_clear_error();
        const int n = SSL_read(ssl_, buffer, sizeof buffer);
        if (n > 0) {
            pending_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        const int error = SSL_get_error(ssl_, n);
        if (!(error == SSL_ERROR_WANT_READ ||
              (error == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK))))
            break;
    }
    setTimeout(10000);
    return r;
}

bool RawTls::closedWithin(int millis)
{
    if (fd_ < 0)
        return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    char buffer[4096];
    setTimeout(100);
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < until) {
        errno = 0;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    setTimeout(10000);
    return closed;
}

void RawTls::abort()
{
    if (fd_ < 0)
        return;
    const linger hard{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd_);
    fd_ = -1;
}

} // namespace selvaro::test
