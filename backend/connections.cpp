/*
 * Moves TLS connections between one epoll thread and a pool of workers, so that a connection takes
 * up a worker only while it has something to do. An accepted socket is parked, passed to the queue
 * when bytes arrive, served by a worker, then parked again, closed or given to a taker. The
 * unique_ptr moves along that path, so one holder at a time owns the socket. open_ goes up once on
 * acceptance and must go down once wherever a connection leaves the path. Shutdown joins the
 * threads before it clears what they left behind.
 */
#include "connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace selvaro::backend {

// The steady clock does not jump when the system time is set, so deadlines stay valid.
int64_t steadyMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Connection::~Connection()
{
    // SSL_free does not close a descriptor given to it by SSL_set_fd, so the socket is closed
    // separately. ssl is still null when the connection ends before its handshake began.
    if (ssl)
        SSL_free(ssl);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

namespace {

// Waits until the socket is ready for `events` or `millis` pass; false on time-out or error.
bool waitFor(int fd, short events, int64_t millis)
{
    pollfd p{fd, events, 0};
    // poll takes a negative time as "wait forever", so a deadline already passed is turned into 0:
    // one look without waiting.
    const int n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(millis, 0)));
    // A hang-up or socket error also counts as ready; the read or write that follows then reports
    // it.
    return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

// A request's view of its connection: TLS over a non-blocking socket, every wait bounded by
// the limits and by the deadline of the current phase (headers, then body).
class TlsStream : public httplib::Stream {
public:
    // The header deadline runs from construction. serve() builds the stream only once bytes are
    // there, so idle time between requests does not count.
    TlsStream(Connection &c, const ConnectionLimits &limits)
        : c_(c), limits_(limits), deadline_(steadyMillis() + limits.headerSeconds * 1000LL) {}

    // Replaces the header deadline with a new one counted from now, so header time already used is
    // not taken off the body's time.
    void allowBody() { deadline_ = steadyMillis() + limits_.bodySeconds * 1000LL; }

    bool is_readable() const override
    {
        // Bytes OpenSSL has already decrypted no longer show up on the socket, so polling alone
        // could wait for data that is already here.
        return SSL_pending(c_.ssl) > 0 || waitFor(c_.fd, POLLIN, readWait());
    }
    bool is_writable() const override { return waitFor(c_.fd, POLLOUT, limits_.writeSeconds * 1000LL); }

    ssize_t read(char *ptr, size_t size) override
    {
        // Returns the bytes read, 0 when the peer closed TLS in order, and -1 on a time-out or any
        // other error.
        for (;;) {
            const int n = SSL_read(c_.ssl, ptr, static_cast<int>(std::min<size_t>(size, INT32_MAX)));
            if (n > 0)
                return n;
            const int error = SSL_get_error(c_.ssl, n);
            if (error == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (error == SSL_ERROR_WANT_READ) {
                // Each wait gets only what is left of the phase, so a client that sends a byte now
                // and then cannot stretch it.
                if (!waitFor(c_.fd, POLLIN, readWait()))
                    return -1;
            } else if (error == SSL_ERROR_WANT_WRITE) {
                if (!waitFor(c_.fd, POLLOUT, limits_.writeSeconds * 1000LL))
                    return -1;
            } else {
                return -1;
            }
        }
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        // SSL_write is not meant to be called with a length of zero.
        if (size == 0)
            return 0;
        for (;;) {
            // After a "want" result OpenSSL expects the same call again, so each retry passes the
            // same pointer and length. The result can be less than size.
            const int n = SSL_write(c_.ssl, ptr, static_cast<int>(std::min<size_t>(size, INT32_MAX)));
            if (n > 0)
                return n;
            const int error = SSL_get_error(c_.ssl, n);
            if (error == SSL_ERROR_WANT_WRITE) {
                if (!waitFor(c_.fd, POLLOUT, limits_.writeSeconds * 1000LL))
                    return -1;
            } else if (error == SSL_ERROR_WANT_READ) {
                if (!waitFor(c_.fd, POLLIN, readWait()))
                    return -1;
            } else {
                return -1;
            }
        }
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { address(true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { address(false, ip, port); }
    socket_t socket() const override { return c_.fd; }

private:
    int64_t readWait() const
    {
        // With readSeconds at 5 and half a second left of the phase, this gives 500. Once the
        // deadline has passed it is negative, which waitFor treats as 0.
        return std::min<int64_t>(limits_.readSeconds * 1000LL, deadline_ - steadyMillis());
    }

    void address(bool remote, std::string &ip, int &port) const
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int rc = remote ? getpeername(c_.fd, reinterpret_cast<sockaddr *>(&addr), &len)
                              : getsockname(c_.fd, reinterpret_cast<sockaddr *>(&addr), &len);
        // For anything but IPv4, or when the call fails, ip and port keep the values the caller
        // gave them.
        if (rc != 0 || addr.ss_family != AF_INET)
            return;
        const auto *in = reinterpret_cast<const sockaddr_in *>(&addr);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(in->sin_port);
    }

    Connection &c_;
    const ConnectionLimits &limits_;
    int64_t deadline_;
};

// What the handler running on this worker asked of its connection.
struct WorkerState {
    TlsStream *stream = nullptr;
    bool closeAfter = false;
    ConnectionServer::Taker taker;
};
// The static methods for handlers take no connection, so this is how they reach theirs. They work
// only on the worker thread that runs the request; called elsewhere they change that thread's own
// unused state.
thread_local WorkerState current;

} // namespace

ConnectionServer::ConnectionServer(const char *certPath, const char *keyPath, ConnectionLimits l)
    : httplib::SSLServer(certPath, keyPath), limits(l)
{
    // httplib's accept loop only hands sockets over to park(), so it needs no threads of its own.
    struct Inline : httplib::TaskQueue {
        // Running the task in place keeps process_and_close_socket on the accept thread.
        void enqueue(std::function<void()> fn) override { fn(); }
        void shutdown() override {}
    };
    new_task_queue = [] { return new Inline; };
    // Must exist before the waiter starts, since waitLoop uses it at once.
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    waiter_ = std::thread([this] { waitLoop(); });
    for (size_t i = 0; i < std::max<size_t>(limits.workers, 1); ++i)
        workers_.emplace_back([this] { workerLoop(); });
}

ConnectionServer::~ConnectionServer()
{
    // The threads have to end before the epoll descriptor is closed under them.
    shutdownConnections();
    if (epoll_ >= 0)
        ::close(epoll_);
}

void ConnectionServer::shutdownConnections()
{
    // Only the first call does the work, so the destructor may follow an explicit shutdown.
    if (stopping_.exchange(true))
        return;
    queueWake_.notify_all();
    // The waiter ends first because it feeds the queue. With the workers joined too, no thread of
    // this class touches the containers, and clearing them closes the connections left there.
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

void ConnectionServer::allowBodyTime()
{
    // Outside a request there is no stream, and the call has no effect.
    if (current.stream)
        current.stream->allowBody();
}

void ConnectionServer::handOverAfterReply(Taker taker)
{
    current.taker = std::move(taker);
}

bool ConnectionServer::process_and_close_socket(socket_t sock)
{
    // Ownership starts before the limit is checked, so returning early closes the socket.
    auto connection = std::make_unique<Connection>(sock);
    // open_ is raised only here, on the accept thread, so checking first and counting after cannot
    // exceed the limit; other threads only lower it.
    if (stopping_ || open_ >= limits.maxConnections)
        return false;   // closed at once
    ++open_;
    const int flags = fcntl(sock, F_GETFL, 0);
    // The SSL calls must return instead of blocking, or a silent client would hold a worker past
    // every time limit.
    fcntl(sock, F_SETFL, flags | O_NONBLOCK);
    const int64_t deadline = steadyMillis() + limits.handshakeSeconds * 1000LL;
    park(std::move(connection), deadline);
    return true;
}

void ConnectionServer::park(std::unique_ptr<Connection> connection, int64_t deadline)
{
    if (stopping_) {
        --open_;
        return;
    }
    connection->deadline = deadline;
    const int fd = connection->fd;
    // The lock covers both the map entry and the epoll registration, so waitLoop cannot look up an
    // event before its connection is in the map. Bytes that came before registration are still
    // reported, as epoll is level-triggered here.
    std::lock_guard guard(waitMutex_);
    waiting_[fd] = std::move(connection);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
        // Erasing the entry destroys the connection and so closes the socket.
        waiting_.erase(fd);
        --open_;
    }
}

void ConnectionServer::waitLoop()
{
    std::vector<epoll_event> events(256);
    int64_t nextSweep = 0;
    while (!stopping_) {
        // The 100 ms limit lets the loop notice stopping_ without any traffic. On an error n is -1
        // and the event loop below is skipped.
        const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 100);
        std::vector<std::unique_ptr<Connection>> ready, expired;
        {
            std::lock_guard guard(waitMutex_);
            for (int i = 0; i < n; ++i) {
                const auto it = waiting_.find(events[static_cast<size_t>(i)].data.fd);
                if (it == waiting_.end())
                    continue;
                // Taken out of epoll before a worker gets it; otherwise its unread bytes would
                // keep waking this thread.
                epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
                ready.push_back(std::move(it->second));
                waiting_.erase(it);
            }
            const int64_t now = steadyMillis();
            // Events are taken out first, so a connection whose bytes arrived just at its deadline
            // is still served. Sweeping about every 200 ms means a connection may outlive its
            // deadline by a few hundred milliseconds.
            if (now >= nextSweep) {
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
        // Closing and dispatching happen after waitMutex_ is released, so park() is not held up by
        // them.
        for (size_t i = 0; i < expired.size(); ++i)
            --open_;
        expired.clear();
        for (auto &c : ready)
            dispatch(std::move(c));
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
            // Stopping is checked before the queue, so connections still queued are not served;
            // shutdownConnections closes them.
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
    // Two bounds apply: 200 ms in all, not per read, and 1 MiB. The size is checked before each 16
    // KiB read, so the total can go slightly over.
    const int64_t until = steadyMillis() + 200;
    std::array<char, 16384> sink{};
    size_t swallowed = 0;
    while (swallowed < (1u << 20) && waitFor(c.fd, POLLIN, until - steadyMillis())) {
        // Reads the raw socket, because the bytes are thrown away and need no decryption.
        const ssize_t n = ::read(c.fd, sink.data(), sink.size());
        if (n <= 0)
            break;
        swallowed += static_cast<size_t>(n);
    }
}

bool ConnectionServer::handshake(Connection &c)
{
    // The SSL object stays with the connection while it is parked, so the next call goes on from
    // where the handshake stopped.
    if (!c.ssl) {
        c.ssl = SSL_new(ssl_context());
        if (!c.ssl || SSL_set_fd(c.ssl, c.fd) != 1)
            return false;
        SSL_set_accept_state(c.ssl);
    }
    for (;;) {
        const int rc = SSL_do_handshake(c.ssl);
        if (rc == 1) {
            c.secured = true;
            return true;
        }
        const int error = SSL_get_error(c.ssl, rc);
        if (error == SSL_ERROR_WANT_READ)
            return false;   // the caller parks it until more bytes arrive
        // Waiting for room to write happens here on the worker, for at most the rest of the
        // handshake deadline.
        if (error != SSL_ERROR_WANT_WRITE || !waitFor(c.fd, POLLOUT, c.deadline - steadyMillis())) {
            // A zero deadline tells serve() to close the connection, where a wait for more bytes
            // leaves the deadline as it was.
            c.deadline = 0;   // a failed handshake: close
            return false;
        }
    }
}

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
        // Between requests a connection waits in the waiting room, not on this worker; only
        // for a client that sends its next request at once (a few milliseconds) does the
        // worker stay, which spares two thread hand-offs per request.
        if (SSL_pending(c->ssl) == 0 && !waitFor(c->fd, POLLIN, limits.lingerMillis)) {
            // A client that has finished its handshake but sent no request yet gets the handshake
            // time, later pauses the keep-alive time.
            const int seconds = c->served == 0 ? limits.handshakeSeconds : limits.keepAliveSeconds;
            return park(std::move(c), steadyMillis() + seconds * 1000LL);
        }
        TlsStream stream(*c, limits);
        current = WorkerState{&stream, false, nullptr};
        // With keepAliveMax at 1000, the request that starts with served at 999 is the last one.
        const bool last = stopping_ || c->served + 1 >= limits.keepAliveMax;
        bool closed = false;
        const SSL *ssl = c->ssl;
        const bool ok = process_request(stream, last, closed, [ssl](httplib::Request &req) { req.ssl = ssl; });
        ++c->served;
        // The state is taken out and reset at once: its stream pointer ends with this pass, and a
        // flag or taker left behind would act on the next request.
        WorkerState state = std::move(current);
        current = WorkerState{};
        // Checked before every reason to close, so a handed-over connection goes to its taker even
        // if this was its last request.
        if (state.taker) {
            --open_;   // counted by its new owner from now on
            state.taker(std::move(c));
            return;
        }
        // Must come before the return below, which destroys the connection and closes its socket.
        if (state.closeAfter)
            lingerBeforeClose(*c);
        if (!ok || closed || last || state.closeAfter) {
            --open_;
            return;
        }
    }
}

} // namespace selvaro::backend
