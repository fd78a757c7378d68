#pragma once

// The connection layer under the HTTP routes. httplib's own server gives every connection a
// worker thread for its whole life, so idle, slow and streaming connections used to starve the
// requests. Here a connection holds a worker only while a request that has fully arrived is
// answered: new connections, TLS handshakes that wait for bytes, requests whose head or body
// is still arriving and kept-alive connections between requests wait in one epoll "waiting
// room" thread, each with a deadline. A worker only takes in the bytes already there and parks
// the connection again; the routes see a request once all of it is in memory. Event streams
// are handed over to their own writer (stream.cpp) once their head is sent.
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

class SlowBook;

// One accepted TLS connection. Whoever holds it owns the socket; destroying it closes it.
struct Connection {
    explicit Connection(int socket) : fd(socket) {}
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // What is known of the request now arriving on it.
    struct Arrival {
        size_t scanned = 0;  // bytes of `in` searched for the end of the head
        size_t lines = 0;    // header lines seen so far
        size_t headSize = 0; // the head with its blank line, once complete
        size_t maxBody = 0;  // the route's cap on the body
        bool chunked = false;
        size_t length = 0;     // Content-Length of a body that is not chunked
        size_t chunkAt = 0;    // chunked: where the next chunk's size line starts in `in`
        size_t chunkData = 0;  // chunked: body bytes counted so far
        size_t complete = 0;   // length of the whole request in `in`, once it arrived
        int64_t firstByte = 0; // steady milliseconds
        int64_t lastByte = 0;
        int64_t bodyFrom = 0;
        bool slow = false;         // counted among its address's slow requests
        bool bodyAdmitted = false; // its still arriving body was let in (account checked)
        std::string account;       // the account its slow body counts for, if any
        httplib::Headers headers;
        std::string method, target;
    };

    void leaveSlow(); // the request stops counting as slow

    int fd = -1;
    SSL *ssl = nullptr;
    bool secured = false; // TLS handshake done
    int64_t deadline = 0; // steady-clock milliseconds: waiting past this closes it
    size_t served = 0;    // requests answered on it
    std::string address;  // the client's IP address
    std::string in;       // bytes read and not yet answered
    Arrival arrival;
    SlowBook *book = nullptr;
};

struct ConnectionLimits {
    size_t workers = 160;         // threads that read and answer requests
    size_t maxConnections = 4096; // open connections beyond these are closed at once
    int handshakeSeconds = 5;     // from accepting to a finished TLS handshake
    int headerSeconds = 5;        // a request's line and headers, from its first byte
    int readSeconds = 5;          // the longest pause within a body
    int bodySeconds = 60;         // a whole body
    int keepAliveSeconds = 5;     // idle time between two requests of a connection
    int writeSeconds = 10;        // the longest stall while a reply is written
    size_t keepAliveMax = 1000;   // requests per connection
    int lingerMillis = 3;         // a worker waits this long for the next request before parking
    size_t maxRequestLine = 8192; // the request line
    size_t maxHeaderLines = 100;  // header lines of one request
    size_t maxHead = 32 * 1024;   // the request line and headers together
    size_t slowPerAddress = 256;  // requests of one address still arriving at once
    size_t slowPerAccount = 16;   // bodies of one account still arriving at once
};

// The head of a request, as the waiting room read it.
struct RequestHead {
    const std::string &method;
    const std::string &path; // decoded, without the query
    const httplib::Headers &headers;
    const std::string &address;
    bool hasBody;         // a Content-Length above 0 or a chunked body
    size_t contentLength; // 0 when chunked
};

// What the routes say of a request before its body is read: refused with a reply, or
// admitted with the cap of its body.
struct HeadVerdict {
    int status = 0;   // 0: admitted
    std::string body; // the JSON reply of a refusal
    int retryAfter = 0;
    size_t maxBody = 0;
};

struct RequestGate {
    // Every complete head: an unknown route or method, or a body over the route's cap, is
    // refused here, before a byte of the body is kept.
    std::function<HeadVerdict(const RequestHead &)> admitHead;
    // A head whose body is still arriving: refused (no such caller), or admitted with the
    // account it counts for ("" for routes open to all).
    std::function<HeadVerdict(const RequestHead &, std::string *account)> admitSlowBody;
    // The JSON reply of a refusal by the connection layer itself (status, message).
    std::function<std::string(int, const char *)> refusalBody;
};

int64_t steadyMillis();

// Counts the requests still arriving, per client address and per account.
class SlowBook
{
public:
    bool enter(const std::string &key, size_t limit);
    void leave(const std::string &key);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, size_t> counts_;
};

class ConnectionServer : public httplib::SSLServer
{
public:
    ConnectionServer(const char *certPath, const char *keyPath, ConnectionLimits limits,
                     RequestGate gate);
    ~ConnectionServer() override;

    // After stop(): ends the waiting room and the workers and closes what they hold.
    void shutdownConnections();
    size_t openConnections() const { return open_; }

    // For the handler that runs on this worker thread:
    // the connection closes once this reply is written (a refusal the client should not
    // follow with more requests on it);
    static void closeAfterReply();
    static bool closesAfterReply();
    // once this reply's head is written the connection leaves the request loop and belongs to
    // `taker` (an event stream).
    using Taker = std::function<void(std::unique_ptr<Connection>)>;
    static void handOverAfterReply(Taker taker);

    const ConnectionLimits limits;

private:
    enum class Progress { complete, waiting, closed };

    bool process_and_close_socket(socket_t sock) override;
    void park(std::unique_ptr<Connection> connection, int64_t deadline);
    void dispatch(std::unique_ptr<Connection> connection);
    void serve(std::unique_ptr<Connection> connection);
    bool handshake(Connection &connection);   // false: parked again or closed
    bool fill(Connection &connection);        // false: the client closed or TLS failed
    Progress advance(Connection &connection); // how far the request in `in` has arrived
    bool scanHead(Connection &connection);    // false: refused (answered) or broken
    bool scanChunks(Connection &connection);  // false: refused (answered) or broken
    bool admitSlow(Connection &connection);   // false: refused (answered)
    int64_t arrivalDeadline(const Connection &connection) const;
    void refuse(Connection &connection, int status, const std::string &body, int retryAfter = 0);
    void answerRequest(Connection &connection, bool &keep, bool &handedOver,
                       std::unique_ptr<Connection> &owner);
    static void lingerBeforeClose(Connection &connection);
    void waitLoop();
    void workerLoop();

    RequestGate gate_;
    SlowBook slow_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> trimWanted_{false};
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
