// The event stream: a request opens it (caps per account and in total, then the head of a
// chunked text/event-stream reply), and the StreamWriter's one thread writes it from then on.
#include "service.h"

#include <openssl/err.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace selvaro::backend {

struct StreamWriter::Open {
    std::shared_ptr<Listener> listener;
    std::unique_ptr<Connection> connection;
    std::string out;           // chunks not yet accepted by the socket
    int64_t nextBeat = 0;      // wall-clock milliseconds
    int64_t rotateAt = 0;      // 0: never
    int64_t stalledSince = 0;  // steady milliseconds since `out` last shrank while non-empty
    bool closing = false;      // the final chunk is queued; close once it is written
};

namespace {

void appendChunk(std::string &out, const std::string &data)
{
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    out += size;
    out += data;
    out += "\r\n";
}

} // namespace

StreamWriter::StreamWriter(EventHub &hub, Settings settings) : hub_(hub), settings_(std::move(settings))
{
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    hub_.setWake([this] { wake(); });
    thread_ = std::thread([this] { run(); });
}

StreamWriter::~StreamWriter()
{
    stop();
    hub_.setWake(nullptr);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void StreamWriter::wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

void StreamWriter::stop()
{
    if (stopping_.exchange(true))
        return;
    wake();
    if (thread_.joinable())
        thread_.join();
}

void StreamWriter::add(std::shared_ptr<Listener> listener, std::unique_ptr<Connection> connection)
{
    // Partial writes, so a slow reader leaves the rest in `out` instead of blocking the thread.
    SSL_set_mode(connection->ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    auto open = std::make_unique<Open>();
    open->listener = std::move(listener);
    open->connection = std::move(connection);
    const int64_t now = nowMillis();
    // A heartbeat at once, so the desk turns live without waiting; none while heartbeats are
    // stalled, also at opening.
    open->nextBeat = now;
    if (settings_.rotateSeconds > 0)
        open->rotateAt = now + settings_.rotateSeconds * 1000LL;
    {
        std::lock_guard guard(mutex_);
        added_.push_back(std::move(open));
    }
    wake();
}

bool StreamWriter::pump(Open &s, bool readable, int64_t now)
{
    SSL *ssl = s.connection->ssl;
    if (readable) {
        // Clients send nothing on a stream: readable means closed (or a TLS record to digest).
        char buffer[512];
        ERR_clear_error();   // the thread's queue may still hold another connection's error
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) {
            const int error = SSL_get_error(ssl, n);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
                return false;
        }
    }
    if (!s.closing) {
        std::deque<std::string> frames;
        Listener::Ending ending;
        {
            std::lock_guard guard(hub_.mutex);
            frames.swap(s.listener->frames);
            ending = s.listener->ending;
        }
        for (const auto &f : frames)
            appendChunk(s.out, f);
        if (ending == Listener::Ending::breakOff)
            return false;    // cut without a proper end
        if (ending == Listener::Ending::end || hub_.isShutdown() || stopping_) {
            s.out += "0\r\n\r\n";
            s.closing = true;
        } else if (s.rotateAt && now >= s.rotateAt) {
            appendChunk(s.out, EventHub::frame("rotate", json::object()));
            s.out += "0\r\n\r\n";
            s.closing = true;
        } else if (now >= s.nextBeat) {
            s.nextBeat = now + settings_.heartbeatSeconds * 1000LL;
            if (!settings_.heartbeatsStalled || !settings_.heartbeatsStalled())
                appendChunk(s.out, EventHub::frame("heartbeat", {{"at", isoNow()}}));
        }
    }
    const size_t before = s.out.size();
    while (!s.out.empty()) {
        ERR_clear_error();
        const int n = SSL_write(ssl, s.out.data(), static_cast<int>(std::min<size_t>(s.out.size(), 1 << 20)));
        if (n > 0) {
            s.out.erase(0, static_cast<size_t>(n));
            continue;
        }
        const int error = SSL_get_error(ssl, n);
        if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ)
            break;
        return false;
    }
    const int64_t steady = steadyMillis();
    if (s.out.empty() || s.out.size() < before)
        s.stalledSince = s.out.empty() ? 0 : steady;
    else if (s.stalledSince == 0)
        s.stalledSince = steady;
    if (s.stalledSince && steady - s.stalledSince > settings_.writeStallSeconds * 1000LL)
        return false;
    return !(s.closing && s.out.empty());
}

void StreamWriter::run()
{
    std::vector<std::unique_ptr<Open>> streams;
    std::vector<pollfd> polls;
    int64_t stopDeadline = 0;
    for (;;) {
        {
            std::lock_guard guard(mutex_);
            for (auto &a : added_)
                streams.push_back(std::move(a));
            added_.clear();
        }
        if (stopping_) {
            // Give the final chunks a moment to go out, then close whatever is left.
            if (stopDeadline == 0)
                stopDeadline = steadyMillis() + 2000;
            if (streams.empty() || steadyMillis() > stopDeadline)
                break;
        }
        const int64_t now = nowMillis();
        int64_t timeout = 1000;
        polls.assign(1, pollfd{wakeFd_, POLLIN, 0});
        for (const auto &s : streams) {
            short events = POLLIN;
            if (!s->out.empty())
                events |= POLLOUT;
            polls.push_back(pollfd{s->connection->fd, events, 0});
            timeout = std::min(timeout, s->nextBeat - now);
            if (s->rotateAt)
                timeout = std::min(timeout, s->rotateAt - now);
        }
        if (stopping_)
            timeout = std::min<int64_t>(timeout, 50);
        ::poll(polls.data(), polls.size(), static_cast<int>(std::max<int64_t>(timeout, 0)));
        if (polls[0].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const auto got = ::read(wakeFd_, &count, sizeof count);
        }
        const int64_t at = nowMillis();
        std::vector<std::unique_ptr<Open>> kept;
        kept.reserve(streams.size());
        for (size_t i = 0; i < streams.size(); ++i) {
            const short revents = polls[i + 1].revents;
            const bool readable = (revents & (POLLIN | POLLHUP | POLLERR)) != 0;
            if (pump(*streams[i], readable, at))
                kept.push_back(std::move(streams[i]));
            else
                hub_.remove(streams[i]->listener);
        }
        streams.swap(kept);
    }
    for (auto &s : streams)
        hub_.remove(s->listener);
}

void Service::registerStream()
{
    route("GET", "/desktopPharmacyApi/v1/stream", Access::pharmacy,
          [this](const httplib::Request &, httplib::Response &res, Caller &c) {
              auto listener = hub.tryAdd(c.pharmacyId, c.uid, static_cast<size_t>(options.streamsPerAccount),
                                         static_cast<size_t>(options.streamsTotal));
              if (!listener) {
                  ConnectionServer::closeAfterReply();
                  throw ApiError(429, "resource-exhausted", msg::tooManyStreams, 30);
              }
              res.set_header("Cache-Control", "no-store");
              res.set_header("X-Accel-Buffering", "no");
              // The connection serves this stream only and closes when it ends.
              res.set_header("Connection", "close");
              // Exactly this type: the server compresses other text bodies. The provider writes
              // nothing; the stream writer takes the connection once the head is out.
              res.set_chunked_content_provider("text/event-stream",
                                               [](size_t, httplib::DataSink &) { return false; });
              ConnectionServer::handOverAfterReply(
                  [this, listener](std::unique_ptr<Connection> connection) {
                      streams_->add(listener, std::move(connection));
                  });
          });
}

} // namespace selvaro::backend
