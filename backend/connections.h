#pragma once

// The connection layer under the HTTP routes. httplib's own server gives every connection a
// worker thread for its whole life, so idle, slow and streaming connections used to starve the
// requests. Here a connection holds a worker only while one of its requests is read and
// answered: new connections, TLS handshakes that wait for bytes and kept-alive connections
// between requests wait in one epoll "waiting room" thread, each with a deadline, and event
// streams are handed over to their own writer (stream.cpp) once their head is sent.
#include <httplib.h>
#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace selvaro::backend {

// One accepted TLS connection. Whoever holds it owns the socket; destroying it closes it.
struct Connection {
    explicit Connection(int socket) : fd(socket) {}
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    int fd = -1;
    SSL *ssl = nullptr;
    bool secured = false;     // TLS handshake done
    int64_t deadline = 0;     // steady-clock milliseconds: waiting past this closes it
    size_t served = 0;        // requests answered on it
};

struct ConnectionLimits {
    size_t workers = 160;          // threads that read and answer requests
    size_t maxConnections = 4096;  // open connections beyond these are closed at once
    int handshakeSeconds = 5;      // from accepting to a finished TLS handshake
    int headerSeconds = 5;         // a request's line and headers, from its first byte
    int readSeconds = 5;           // the longest pause within a body
    int bodySeconds = 60;          // a whole body
    int keepAliveSeconds = 5;      // idle time between two requests of a connection
    int writeSeconds = 10;         // the longest stall while a reply is written
    size_t keepAliveMax = 1000;    // requests per connection
    int lingerMillis = 3;          // a worker waits this long for the next request before parking
};

int64_t steadyMillis();

class ConnectionServer : public httplib::SSLServer {
public:
    ConnectionServer(const char *certPath, const char *keyPath, ConnectionLimits limits);
    ~ConnectionServer() override;

    // After stop(): ends the waiting room and the workers and closes what they hold.
    void shutdownConnections();
    size_t openConnections() const { return open_; }

    // For the handler that runs on this worker thread:
    // the connection closes once this reply is written (a body left unread, a refusal);
    static void closeAfterReply();
    static bool closesAfterReply();
    // the body of this request may take up to bodySeconds to arrive (read after the checks);
    static void allowBodyTime();
    // once this reply's head is written the connection leaves the request loop and belongs to
    // `taker` (an event stream).
    using Taker = std::function<void(std::unique_ptr<Connection>)>;
    static void handOverAfterReply(Taker taker);

    const ConnectionLimits limits;

private:
    bool process_and_close_socket(socket_t sock) override;
    void park(std::unique_ptr<Connection> connection, int64_t deadline);
    void dispatch(std::unique_ptr<Connection> connection);
    void serve(std::unique_ptr<Connection> connection);
    bool handshake(Connection &connection);   // false: parked again or closed
    static void lingerBeforeClose(Connection &connection);
    void waitLoop();
    void workerLoop();

    std::atomic<bool> stopping_{false};
    std::atomic<size_t> open_{0};
    int epoll_ = -1;
    mutable std::mutex waitMutex_;
    std::unordered_map<int, std::unique_ptr<Connection>> waiting_;
    std::thread waiter_;

    std::mutex queueMutex_;
    std::condition_variable queueWake_;
    std::deque<std::unique_ptr<Connection>> queue_;
    std::vector<std::thread> workers_;
};

} // namespace selvaro::backend
