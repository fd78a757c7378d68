/*
 * Moves each accepted socket between one epoll thread and a pool of workers until a whole request
 * lies in memory, then lets httplib route and answer it from there. A socket enters through
 * process_and_close_socket and park(), waitLoop takes it out when bytes come and dispatch() queues
 * it, and a worker's serve() runs handshake, advance and answerRequest or parks it again. The
 * connection travels as a unique_ptr, so its fields need no lock of their own, while the map of
 * waiting connections and the queue each have a mutex. Requests that do not arrive in one go are
 * counted in a SlowBook shared by all connections.
 */
#include "connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>

namespace selvaro::backend {

// The steady clock does not jump when the wall clock is set, so a deadline stays comparable with a
// later reading.
int64_t steadyMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Gives back the slow counts first, so a connection dropped halfway through a request does not
// keep its address or account charged. The descriptor is closed separately because SSL_set_fd
// leaves its ownership with the caller, and SSL_free therefore does not close it.
Connection::~Connection()
{
    leaveSlow();
    if (ssl)
        SSL_free(ssl);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

// Undoes exactly what admitSlow entered: `slow` stands for the address count and a non-empty
// `account` for the account count. Both are cleared afterwards, so the second call, from
// answerRequest and later from the destructor, takes nothing off twice.
void Connection::leaveSlow()
{
    // A connection turned away in process_and_close_socket is destroyed before it has been given a
    // book.
    if (!book)
        return;
    if (arrival.slow)
        book->leave("a:" + address);
    if (!arrival.account.empty())
        book->leave("u:" + arrival.account);
    arrival.slow = false;
    arrival.account.clear();
}

// Test and increment happen under one lock, so two workers cannot both take the last place. With a
// limit of 16, the call that finds 15 raises it to 16 and succeeds, and the next one fails without
// changing the count. Each success needs one later leave() with the same key.
bool SlowBook::enter(const std::string &key, size_t limit)
{
    std::lock_guard guard(mutex_);
    size_t &count = counts_[key];
    if (count >= limit)
        return false;
    ++count;
    return true;
}

void SlowBook::leave(const std::string &key)
{
    std::lock_guard guard(mutex_);
    const auto it = counts_.find(key);
    // The entry goes once its count reaches 0, so the map does not keep growing with addresses and
    // accounts seen long ago. An unknown key is ignored.
    if (it != counts_.end() && --it->second == 0)
        counts_.erase(it);
}

namespace {

// Framing a chunked body may add to its data: size lines, their extensions and line ends.
constexpr size_t chunkFramingSlack = 64 * 1024;
// A buffer this large after a request is given back rather than kept for the next one.
constexpr size_t keptBuffer = 256 * 1024;

// Waits until the socket is ready for `events` or `millis` pass; false on time-out or error.
bool waitFor(int fd, short events, int64_t millis)
{
    pollfd p{fd, events, 0};
    // A negative time-out would make poll wait forever, so a deadline that has already passed is
    // turned into a check without waiting.
    const int n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(millis, 0)));
    // A hang-up or error counts as ready: the caller's next read or write then reports the failure
    // itself.
    return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

// Writes all of `size` bytes over TLS, a stall bounded by `stallMillis`; false when it failed.
// OpenSSL's error queue belongs to the thread and outlives the connection that filled it, so
// it is emptied before every call whose outcome SSL_get_error reads.
bool tlsWriteAll(Connection &c, const char *data, size_t size, int64_t stallMillis)
{
    while (size > 0) {
        ERR_clear_error();
        // SSL_write takes an int, hence the cap on one call. `data` and `size` change only after
        // progress, because OpenSSL expects a write that wanted to wait to be repeated with the
        // same arguments.
        const int n = SSL_write(c.ssl, data, static_cast<int>(std::min<size_t>(size, INT32_MAX)));
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        const int error = SSL_get_error(c.ssl, n);
        // TLS may need to read before it can go on writing, so the direction to wait for comes
        // from OpenSSL. The time-out starts anew with each wait: it bounds a single stall, not the
        // whole reply.
        const short wait = error == SSL_ERROR_WANT_WRITE  ? POLLOUT
                           : error == SSL_ERROR_WANT_READ ? POLLIN
                                                          : 0;
        if (wait == 0 || !waitFor(c.fd, wait, stallMillis))
            return false;
    }
    return true;
}

// A request's view of its connection: the request's bytes, all of them already in memory,
// and TLS writes for the reply.
class ArrivedRequest : public httplib::Stream
{
public:
    // `length` must not exceed the bytes held in `c.in`, since read() copies up to it without
    // looking at the buffer's size. The connection and the limits are held by reference and must
    // outlive the stream.
    ArrivedRequest(Connection &c, size_t length, const ConnectionLimits &limits)
        : c_(c), length_(length), limits_(limits)
    {}

    bool is_readable() const override { return at_ < length_; }
    bool is_writable() const override
    {
        return waitFor(c_.fd, POLLOUT, limits_.writeSeconds * 1000LL);
    }

    ssize_t read(char *ptr, size_t size) override
    {
        // Stops at the end of this request even if `in` already holds the start of the next one.
        // At the end n is 0, which the reader sees as end of data, and the socket is not touched.
        const size_t n = std::min(size, length_ - at_);
        std::memcpy(ptr, c_.in.data() + at_, n);
        at_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!tlsWriteAll(c_, ptr, size, limits_.writeSeconds * 1000LL))
            return -1;
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        address(true, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        address(false, ip, port);
    }
    socket_t socket() const override { return c_.fd; }

private:
    // Leaves `ip` and `port` as the caller set them when the lookup fails or the socket is not
    // IPv4.
    void address(bool remote, std::string &ip, int &port) const
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int rc = remote ? getpeername(c_.fd, reinterpret_cast<sockaddr *>(&addr), &len)
                              : getsockname(c_.fd, reinterpret_cast<sockaddr *>(&addr), &len);
        if (rc != 0 || addr.ss_family != AF_INET)
            return;
        const auto *in = reinterpret_cast<const sockaddr_in *>(&addr);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(in->sin_port);
    }

    Connection &c_;
    size_t length_;
    size_t at_ = 0;
    const ConnectionLimits &limits_;
};

// Gives an empty string when the lookup fails or the peer is not IPv4. The text becomes the
// connection's `address`, which the gate sees and from which the "a:" key of the slow counts is
// built.
std::string peerAddress(int fd)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0 ||
        addr.ss_family != AF_INET)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(&addr)->sin_addr, text, sizeof text);
    return text;
}

const char *reason(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

std::string lower(std::string text)
{
    // The cast to unsigned char matters: tolower is undefined for the negative values that a plain
    // char above 127 can have.
    for (char &ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// Works on the half-open range from `from` to `to` and strips only spaces and tabs. A range of
// nothing but blanks ends with from equal to to and gives an empty string.
std::string trimmed(const std::string &text, size_t from, size_t to)
{
    while (from < to && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t'))
        --to;
    return text.substr(from, to - from);
}

// What the handler running on this worker asked of its connection.
struct WorkerState {
    bool closeAfter = false;
    ConnectionServer::Taker taker;
};
// Carries a handler's wishes back to answerRequest without a parameter through httplib. It works
// because the handler runs on the worker's own thread, and answerRequest resets it before and
// after each request so that no wish reaches the next connection.
thread_local WorkerState current;

} // namespace

ConnectionServer::ConnectionServer(const char *certPath, const char *keyPath, ConnectionLimits l,
                                   RequestGate gate)
    : httplib::SSLServer(certPath, keyPath), limits(l), gate_(std::move(gate))
{
    // httplib's accept loop only hands sockets over to park(), so it needs no threads of its own.
    struct Inline : httplib::TaskQueue {
        void enqueue(std::function<void()> fn) override { fn(); }
        void shutdown() override {}
    };
    new_task_queue = [] { return new Inline; };
    // The epoll descriptor has to exist before the waiter thread starts, as waitLoop uses it at
    // once. The threads start in the constructor's body, when every member they touch has been
    // built.
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    waiter_ = std::thread([this] { waitLoop(); });
    for (size_t i = 0; i < std::max<size_t>(limits.workers, 1); ++i)
        workers_.emplace_back([this] { workerLoop(); });
}

ConnectionServer::~ConnectionServer()
{
    // The threads must end here, while this object's members and the base class's TLS context
    // still exist. The epoll descriptor is closed only after the waiter that uses it has been
    // joined.
    shutdownConnections();
    if (epoll_ >= 0)
        ::close(epoll_);
}

void ConnectionServer::shutdownConnections()
{
    // The exchange lets only the first call through, so the destructor may follow an explicit call
    // without joining the threads again.
    if (stopping_.exchange(true))
        return;
    queueWake_.notify_all();
    // The waiter is joined before the workers because it feeds their queue. With both gone,
    // nothing can add to the map or the queue while they are cleared, and clearing them destroys
    // the connections still held.
    if (waiter_.joinable())
        waiter_.join();
    for (auto &t : workers_)
        t.join();
    std::lock_guard guard(waitMutex_);
    waiting_.clear();
    std::lock_guard queueGuard(queueMutex_);
    queue_.clear();
}

void ConnectionServer::closeAfterReply()
{
    current.closeAfter = true;
}

bool ConnectionServer::closesAfterReply()
{
    return current.closeAfter;
}

void ConnectionServer::handOverAfterReply(Taker taker)
{
    current.taker = std::move(taker);
}

bool ConnectionServer::process_and_close_socket(socket_t sock)
{
    // Ownership is taken before the limit is checked, so the early return below closes the socket
    // through the destructor. It has not been counted in `open_` by then.
    auto connection = std::make_unique<Connection>(sock);
    if (stopping_ || open_ >= limits.maxConnections)
        return false; // closed at once
    ++open_;
    const int flags = fcntl(sock, F_GETFL, 0);
    // Non-blocking mode makes OpenSSL report that it wants more bytes instead of holding the
    // worker inside a read, which is what allows a connection to be parked.
    fcntl(sock, F_SETFL, flags | O_NONBLOCK);
    connection->address = peerAddress(sock);
    connection->book = &slow_;
    // Set once at accept time, so a client that sends its handshake in small pieces gains no extra
    // time.
    const int64_t deadline = steadyMillis() + limits.handshakeSeconds * 1000LL;
    park(std::move(connection), deadline);
    return true;
}

// Hands the connection to the waiting room, and the caller must not use it afterwards. When it
// cannot be parked, it is closed and taken off `open_` here, so callers do not lower the count
// themselves.
void ConnectionServer::park(std::unique_ptr<Connection> connection, int64_t deadline)
{
    if (stopping_) {
        --open_;
        return;
    }
    connection->deadline = deadline;
    const int fd = connection->fd;
    std::lock_guard guard(waitMutex_);
    // The entry goes in before the descriptor is registered, and both under the lock, so waitLoop
    // cannot look up an event whose connection is not in the map yet.
    waiting_[fd] = std::move(connection);
    epoll_event event{};
    // Without EPOLLET the event is level-triggered: bytes that came in before the registration
    // still wake the waiter.
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
        waiting_.erase(fd);
        --open_;
    }
}

void ConnectionServer::waitLoop()
{
    std::vector<epoll_event> events(256);
    int64_t nextSweep = 0;
    while (!stopping_) {
        // The wait of 100 ms bounds how long a stop or an expired deadline goes unnoticed when no
        // socket has anything to say. An error gives -1, and the loop over the events then does
        // nothing.
        const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 100);
        std::vector<std::unique_ptr<Connection>> ready, expired;
        {
            std::lock_guard guard(waitMutex_);
            for (int i = 0; i < n; ++i) {
                const auto it = waiting_.find(events[static_cast<size_t>(i)].data.fd);
                if (it == waiting_.end())
                    continue;
                // Deregistered before a worker gets it: otherwise the unread bytes would keep
                // waking this thread while the worker is still reading them.
                epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
                ready.push_back(std::move(it->second));
                waiting_.erase(it);
            }
            const int64_t now = steadyMillis();
            if (now >= nextSweep) {
                // The whole map is walked at most every 200 ms instead of at each wake-up, so a
                // deadline may be overrun by a few hundred milliseconds.
                nextSweep = now + 200;
                for (auto it = waiting_.begin(); it != waiting_.end();) {
                    if (it->second->deadline > now) {
                        ++it;
                        continue;
                    }
                    epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
                    expired.push_back(std::move(it->second));
                    it = waiting_.erase(it);
                }
            }
        }
        for (size_t i = 0; i < expired.size(); ++i)
            --open_;
        // The connections are destroyed after the lock is released, so freeing TLS state and
        // closing sockets does not hold up threads that want to park.
        expired.clear();
        for (auto &c : ready)
            dispatch(std::move(c));
        // Large bodies freed by the workers go back to the system, not into the heap's reserve.
        if (trimWanted_.exchange(false))
            malloc_trim(0);
    }
}

void ConnectionServer::dispatch(std::unique_ptr<Connection> connection)
{
    {
        std::lock_guard guard(queueMutex_);
        queue_.push_back(std::move(connection));
    }
    queueWake_.notify_one();
}

void ConnectionServer::workerLoop()
{
    for (;;) {
        std::unique_ptr<Connection> connection;
        {
            std::unique_lock lock(queueMutex_);
            queueWake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Stopping wins over a filled queue: what is still queued is not served but cleared by
            // shutdownConnections.
            if (stopping_)
                return;
            connection = std::move(queue_.front());
            queue_.pop_front();
        }
        serve(std::move(connection));
    }
}

// A reply that refused a request before its body was read goes out, then the connection
// stops sending and swallows what the client still sends for a moment: closing a socket with
// unread bytes resets it, and the reset can overtake the reply on its way to the client.
void ConnectionServer::lingerBeforeClose(Connection &c)
{
    ::shutdown(c.fd, SHUT_WR);
    // Once the 200 ms are over the wait is clamped to 0, so bytes already there are still read.
    // For a client that keeps sending, the cap of 1 MiB ends the loop. The bytes are discarded, so
    // they are read raw and not decrypted.
    const int64_t until = steadyMillis() + 200;
    std::array<char, 16384> sink{};
    size_t swallowed = 0;
    while (swallowed < (1u << 20) && waitFor(c.fd, POLLIN, until - steadyMillis())) {
        const ssize_t n = ::read(c.fd, sink.data(), sink.size());
        if (n <= 0)
            break;
        swallowed += static_cast<size_t>(n);
    }
}

// Can be called again after each park, as the TLS state stays in `c.ssl`. A deadline set to 0
// tells serve() that the handshake failed, while one still ahead means that it only needs more
// bytes.
bool ConnectionServer::handshake(Connection &c)
{
    if (!c.ssl) {
        c.ssl = SSL_new(ssl_context());
        if (!c.ssl || SSL_set_fd(c.ssl, c.fd) != 1)
            return false;
        SSL_set_accept_state(c.ssl);
    }
    for (;;) {
        ERR_clear_error();
        const int rc = SSL_do_handshake(c.ssl);
        if (rc == 1) {
            c.secured = true;
            return true;
        }
        const int error = SSL_get_error(c.ssl, rc);
        if (error == SSL_ERROR_WANT_READ)
            return false; // the caller parks it until more bytes arrive
        // Waiting for room to write is done on the worker, but no longer than what is left of the
        // handshake's time.
        if (error != SSL_ERROR_WANT_WRITE || !waitFor(c.fd, POLLOUT, c.deadline - steadyMillis())) {
            c.deadline = 0; // a failed handshake: close
            return false;
        }
    }
}

bool ConnectionServer::fill(Connection &c)
{
    const Connection::Arrival &a = c.arrival;
    // Never more than the head's cap before the head is known, nor more than the route's cap
    // on the body after it.
    const size_t cap =
        a.headSize == 0 ? limits.maxHead + 1 : a.headSize + a.maxBody + chunkFramingSlack + 1;
    std::array<char, 16384> buffer{};
    // The cap lies one byte past the limit so that the scans can see it was exceeded: with the
    // default maxHead of 32768, up to 32769 bytes are read and scanHead refuses the head. With a
    // head of 500 bytes and a body cap of 1000, it is 500 + 1000 + 65536 + 1 = 67037.
    while (c.in.size() < cap) {
        ERR_clear_error();
        const size_t want = std::min(buffer.size(), cap - c.in.size());
        const int n = SSL_read(c.ssl, buffer.data(), static_cast<int>(want));
        if (n > 0) {
            c.in.append(buffer.data(), static_cast<size_t>(n));
            c.arrival.lastByte = steadyMillis();
            continue;
        }
        const int error = SSL_get_error(c.ssl, n);
        // Reading goes on until OpenSSL has nothing more to give, because bytes it has taken off
        // the socket no longer show up in epoll.
        if (error == SSL_ERROR_WANT_READ)
            return true;
        if (error != SSL_ERROR_WANT_WRITE || !waitFor(c.fd, POLLOUT, limits.writeSeconds * 1000LL))
            return false;
    }
    return true;
}

// Writes the reply past httplib, since the request never reaches its routes. It does not close the
// connection: the callers return false, and serve() then drops it.
void ConnectionServer::refuse(Connection &c, int status, const std::string &body, int retryAfter)
{
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n" +
                        "Content-Type: application/json; charset=utf-8\r\n" +
                        "Content-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n";
    if (retryAfter > 0)
        reply += "Retry-After: " + std::to_string(retryAfter) + "\r\n";
    reply += "\r\n" + body;
    if (tlsWriteAll(c, reply.data(), reply.size(), limits.writeSeconds * 1000LL))
        lingerBeforeClose(c);
}

bool ConnectionServer::scanHead(Connection &c)
{
    Connection::Arrival &a = c.arrival;
    // The blank line may be split between two reads, with up to 3 of its 4 bytes already scanned.
    // If 100 bytes ending in "\r\n\r" were scanned, the search starts again at 97 and finds the
    // end when the last "\n" comes.
    const size_t from = a.scanned >= 3 ? a.scanned - 3 : 0;
    const size_t end = c.in.find("\r\n\r\n", from);
    // Counts line ends up to and including the last header's but not the blank line's. Only bytes
    // past `scanned` are counted, so no line counts twice however often the head is looked at.
    const size_t upTo = end == std::string::npos ? c.in.size() : end + 2;
    if (upTo > a.scanned) {
        a.lines +=
            static_cast<size_t>(std::count(c.in.begin() + static_cast<std::ptrdiff_t>(a.scanned),
                                           c.in.begin() + static_cast<std::ptrdiff_t>(upTo), '\n'));
        a.scanned = upTo;
    }
    const size_t firstLine = c.in.find("\r\n");
    // An unfinished line is measured by what has come so far, so an endless one is refused without
    // waiting for its end. The limits below work the same way.
    if ((firstLine == std::string::npos ? c.in.size() : firstLine) > limits.maxRequestLine) {
        refuse(c, 414, gate_.refusalBody(414, "uri"));
        return false;
    }
    // The request line is counted too, hence the + 1: with the default of 100, a request line and
    // 100 headers give 101 and pass, and 102 is refused.
    if (a.lines > limits.maxHeaderLines + 1 ||
        (end == std::string::npos ? c.in.size() : end + 4) > limits.maxHead) {
        refuse(c, 431, gate_.refusalBody(431, "head"));
        return false;
    }
    if (end == std::string::npos)
        return true; // more to come

    a.headSize = end + 4;
    const std::string line = c.in.substr(0, firstLine);
    const size_t sp1 = line.find(' ');
    const size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
    // Needs two spaces with something before the first and between them. In "GET /a HTTP/1.1" they
    // are at 3 and 6, so the method is the first 3 characters and the target the 2 from position
    // 4.
    if (sp1 == std::string::npos || sp2 == std::string::npos || sp1 == 0 || sp2 == sp1 + 1) {
        refuse(c, 400, gate_.refusalBody(400, "malformed"));
        return false;
    }
    a.method = line.substr(0, sp1);
    a.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    a.headers.clear();
    size_t contentLengths = 0, encodings = 0;
    std::string lengthText, encoding;
    // `end` is where the last header's line end starts, so after that header `at` becomes end + 2
    // and the loop stops. A request without headers has firstLine equal to end and never enters
    // it.
    for (size_t at = firstLine + 2; at < end + 2;) {
        const size_t lineEnd = c.in.find("\r\n", at);
        const size_t colon = c.in.find(':', at);
        if (colon == std::string::npos || colon >= lineEnd || colon == at) {
            refuse(c, 400, gate_.refusalBody(400, "malformed"));
            return false;
        }
        const std::string name = c.in.substr(at, colon - at);
        const std::string value = trimmed(c.in, colon + 1, lineEnd);
        const std::string key = lower(name);
        if (key == "content-length") {
            ++contentLengths;
            lengthText = value;
        } else if (key == "transfer-encoding") {
            ++encodings;
            encoding = lower(value);
        }
        a.headers.emplace(name, value);
        at = lineEnd + 2;
    }
    // One way to tell the body's end, and only one: anything else could be read differently
    // by a peer in front of this server.
    const bool digits = !lengthText.empty() && lengthText.size() <= 12 &&
                        std::all_of(lengthText.begin(), lengthText.end(),
                                    [](char ch) { return ch >= '0' && ch <= '9'; });
    // A repeated Content-Length is refused even if both values agree. With neither header present
    // the length is 0, and the request is complete with its head.
    if (contentLengths > 1 || encodings > 1 ||
        (encodings == 1 && (contentLengths > 0 || encoding != "chunked")) ||
        (contentLengths == 1 && !digits)) {
        refuse(c, 400, gate_.refusalBody(400, "malformed"));
        return false;
    }
    a.chunked = encodings == 1;
    a.length = contentLengths == 1 ? std::stoull(lengthText) : 0;
    a.chunkAt = a.headSize;
    a.bodyFrom = steadyMillis();

    const size_t query = a.target.find('?');
    // Without a '?' the position is npos and the whole target is taken. The `false` keeps a '+' as
    // it is instead of turning it into a space. `head` only refers to `path` and the fields of
    // `a`, so it must not outlive them.
    const std::string path = httplib::detail::decode_url(a.target.substr(0, query), false);
    const RequestHead head{a.method, path, a.headers, c.address, a.chunked || a.length > 0,
                           a.length};
    const HeadVerdict verdict = gate_.admitHead(head);
    if (verdict.status != 0) {
        refuse(c, verdict.status, verdict.body, verdict.retryAfter);
        return false;
    }
    a.maxBody = verdict.maxBody;
    return true;
}

// Walks the chunks from `chunkAt`, which moves on only past chunks that are fully here, so a call
// after more bytes came starts again at the first unfinished one. True means no more than not
// refused: the body has ended only when `complete` is set.
bool ConnectionServer::scanChunks(Connection &c)
{
    Connection::Arrival &a = c.arrival;
    for (;;) {
        const size_t lineEnd = c.in.find("\r\n", a.chunkAt);
        if (lineEnd == std::string::npos) {
            // A size line may carry extensions, but one that passes 1024 bytes without ending is
            // refused.
            if (c.in.size() - a.chunkAt > 1024) {
                refuse(c, 400, gate_.refusalBody(400, "malformed"));
                return false;
            }
            return true;
        }
        size_t size = 0, digitsSeen = 0;
        for (size_t i = a.chunkAt;
             i < lineEnd && std::isxdigit(static_cast<unsigned char>(c.in[i])); ++i) {
            // Eight hex digits give at most 4294967295, so `size` and the sums made from it cannot
            // overflow a 64-bit size_t.
            if (++digitsSeen > 8) {
                refuse(c, 413, gate_.refusalBody(413, "large"));
                return false;
            }
            const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(c.in[i])));
            // The digits are read as hexadecimal up to the first other character: "1a;x" gives 1 *
            // 16 + 10 = 26, and the extension is skipped.
            size = size * 16 + static_cast<size_t>(ch <= '9' ? ch - '0' : ch - 'a' + 10);
        }
        if (digitsSeen == 0) {
            refuse(c, 400, gate_.refusalBody(400, "malformed"));
            return false;
        }
        if (size == 0) {
            // The last chunk, then trailer lines up to a blank one.
            const size_t close = c.in.find("\r\n\r\n", lineEnd);
            const bool noTrailers = c.in.compare(lineEnd, 4, "\r\n\r\n") == 0;
            if (noTrailers || close != std::string::npos) {
                // Both cases end just past the blank line. For "0\r\n\r\n" at position 200,
                // lineEnd is 201 and the request is 205 bytes long.
                a.complete = noTrailers ? lineEnd + 4 : close + 4;
                return true;
            }
            if (c.in.size() - lineEnd > 8192) {
                refuse(c, 431, gate_.refusalBody(431, "head"));
                return false;
            }
            return true;
        }
        // Counted from the announced size, before the data is here, so a chunk that is too large
        // is refused early. With a cap of 1000 and 600 bytes counted, a chunk of 500 makes 1100
        // and gets the 413.
        a.chunkData += size;
        if (a.chunkData > a.maxBody || c.in.size() > a.headSize + a.maxBody + chunkFramingSlack) {
            refuse(c, 413, gate_.refusalBody(413, "large"));
            return false;
        }
        // Adds 2 bytes for the line end on either side of the data.
        const size_t next = lineEnd + 2 + size + 2;
        if (c.in.size() < next) {
            a.chunkData -= size; // counted again once the chunk is all here
            return true;
        }
        a.chunkAt = next;
    }
}

// Alternates reading and scanning until the request is whole, refused or out of bytes. It can be
// called again after a park, as all of its progress is kept in `arrival`.
ConnectionServer::Progress ConnectionServer::advance(Connection &c)
{
    Connection::Arrival &a = c.arrival;
    for (;;) {
        const size_t before = c.in.size();
        if (!fill(c))
            return Progress::closed;
        if (c.in.empty())
            return Progress::waiting;
        // Bytes left over from the previous request were read before `arrival` was reset, so
        // lastByte can be 0 here, and the time then counts from now.
        if (a.firstByte == 0)
            a.firstByte = a.lastByte ? a.lastByte : steadyMillis();
        if (a.headSize == 0 && !scanHead(c))
            return Progress::closed;
        if (a.headSize != 0) {
            if (!a.chunked && c.in.size() >= a.headSize + a.length)
                a.complete = a.headSize + a.length;
            else if (a.chunked && !scanChunks(c))
                return Progress::closed;
            // 0 can stand for unfinished because a whole request has at least the 4 bytes of its
            // blank line.
            if (a.complete)
                return Progress::complete;
        }
        // If bytes were added, it reads again: fill() may have stopped at the cap for the head,
        // which is higher now, while OpenSSL still holds bytes that epoll would not report.
        if (c.in.size() == before)
            return Progress::waiting;
    }
}

bool ConnectionServer::admitSlow(Connection &c)
{
    Connection::Arrival &a = c.arrival;
    if (!a.slow) {
        if (!slow_.enter("a:" + c.address, limits.slowPerAddress)) {
            // Too many of this address's requests are still arriving: a head gets its answer,
            // a part of one is only closed.
            if (a.headSize != 0)
                refuse(c, 429, gate_.refusalBody(429, "slow"), limits.readSeconds);
            return false;
        }
        // Set only after enter() succeeded, so leaveSlow() gives back only a place that was taken.
        // It stays set over later parks, and the request counts once.
        a.slow = true;
    }
    // Asked once per request, at the first pause after the head is complete. A request that
    // arrives whole in one go never gets here.
    if (a.headSize != 0 && !a.bodyAdmitted) {
        const size_t query = a.target.find('?');
        const std::string path = httplib::detail::decode_url(a.target.substr(0, query), false);
        // hasBody can be plain true: a complete head without a body would have been a complete
        // request.
        const RequestHead head{a.method, path, a.headers, c.address, true, a.length};
        std::string account;
        const HeadVerdict verdict = gate_.admitSlowBody(head, &account);
        if (verdict.status != 0) {
            refuse(c, verdict.status, verdict.body, verdict.retryAfter);
            return false;
        }
        if (!account.empty()) {
            if (!slow_.enter("u:" + account, limits.slowPerAccount)) {
                refuse(c, 429, gate_.refusalBody(429, "slow"), limits.readSeconds);
                return false;
            }
            // Remembered only once its place is taken, for the same reason as `slow`; an empty
            // account counts by address alone.
            a.account = account;
        }
        // A client that waits for leave before it sends its body gets it now.
        const auto expect = a.headers.find("Expect");
        if (expect != a.headers.end() && lower(expect->second) == "100-continue") {
            const char *go = "HTTP/1.1 100 Continue\r\n\r\n";
            if (!tlsWriteAll(c, go, std::strlen(go), limits.writeSeconds * 1000LL))
                return false;
        }
        a.bodyAdmitted = true;
    }
    return true;
}

// A head has a fixed end, counted from its first byte, that further bytes do not move. A body has
// two limits, and the earlier one counts: with the defaults, a body begun at 10000 with its last
// byte at 12000 may wait until 17000, but with its last byte at 68000 only until 70000.
int64_t ConnectionServer::arrivalDeadline(const Connection &c) const
{
    const Connection::Arrival &a = c.arrival;
    if (a.headSize == 0)
        return a.firstByte + limits.headerSeconds * 1000LL;
    return std::min(a.bodyFrom + limits.bodySeconds * 1000LL,
                    a.lastByte + limits.readSeconds * 1000LL);
}

// `c` is the object that `owner` holds, passed both ways so that it can be used here and still be
// given away. `keep` is left unset when the connection was handed over, so the caller has to check
// `handedOver` first.
void ConnectionServer::answerRequest(Connection &c, bool &keep, bool &handedOver,
                                     std::unique_ptr<Connection> &owner)
{
    c.leaveSlow(); // all of it is here
    const size_t length = c.arrival.complete;
    ArrivedRequest stream(c, length, limits);
    current = WorkerState{};
    // With the default of 1000, the request that finds 999 already served is the last one, and
    // httplib is told so before it writes the reply.
    const bool last = stopping_ || c.served + 1 >= limits.keepAliveMax;
    bool closed = false;
    const SSL *ssl = c.ssl;
    const bool ok =
        process_request(stream, last, closed, [ssl](httplib::Request &req) { req.ssl = ssl; });
    ++c.served;
    // Moved out of the thread's slot so that whatever the taker has captured does not stay alive
    // on this worker.
    WorkerState state = std::move(current);
    current = WorkerState{};
    // Removes only this request. Bytes beyond it are the start of the next one and stay for the
    // next advance(), which needs the fresh `arrival` set below.
    c.in.erase(0, length);
    c.arrival = Connection::Arrival{};
    if (c.in.capacity() > keptBuffer) {
        // erase() does not shrink a string, so the rest is copied into a new one and the large
        // buffer is freed with the temporary. The waiter thread then does the trimming, not this
        // worker.
        std::string(c.in).swap(c.in);
        trimWanted_ = true;
    }
    handedOver = false;
    if (state.taker) {
        --open_; // counted by its new owner from now on
        handedOver = true;
        // The taker may already have destroyed the connection when it returns, so nothing after
        // this call may touch `c`.
        state.taker(std::move(owner));
        return;
    }
    // The request was read whole: only bytes the client sent beyond it could still be unread.
    if (state.closeAfter && (!c.in.empty() || waitFor(c.fd, POLLIN, 0)))
        lingerBeforeClose(c);
    keep = ok && !closed && !last && !state.closeAfter;
}

// Runs a connection for as long as it has work. Every way out either passes it on, to the waiting
// room or a taker, or lowers `open_` and lets the unique_ptr close it.
void ConnectionServer::serve(std::unique_ptr<Connection> c)
{
    if (!c->secured) {
        if (!handshake(*c)) {
            if (c->deadline > steadyMillis() && !stopping_)
                return park(std::move(c), c->deadline);
            --open_;
            return;
        }
    }
    for (;;) {
        const Progress progress = advance(*c);
        if (progress == Progress::closed) {
            --open_;
            return;
        }
        if (progress == Progress::waiting) {
            if (!c->in.empty()) {
                // Part of a request: it waits for the rest in the waiting room.
                if (!admitSlow(*c)) {
                    --open_;
                    return;
                }
                return park(std::move(c), arrivalDeadline(*c));
            }
            // Between requests a connection waits in the waiting room, not on this worker;
            // only for a client that sends its next request at once (a few milliseconds) does
            // the worker stay, which spares two thread hand-offs per request.
            if (SSL_pending(c->ssl) == 0 && !waitFor(c->fd, POLLIN, limits.lingerMillis)) {
                // A connection that has not been answered yet gets the handshake's time for its
                // first request, and later ones the keep-alive time.
                const int seconds =
                    c->served == 0 ? limits.handshakeSeconds : limits.keepAliveSeconds;
                return park(std::move(c), steadyMillis() + seconds * 1000LL);
            }
            // Bytes are waiting on the socket or inside OpenSSL, which poll cannot see, so the
            // next round reads them.
            continue;
        }
        bool keep = false, handedOver = false;
        answerRequest(*c, keep, handedOver, c);
        if (handedOver)
            return;
        if (!keep) {
            --open_;
            return;
        }
    }
}

} // namespace selvaro::backend
