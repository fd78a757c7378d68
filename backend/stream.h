#pragma once

#include "connections.h"
#include "events.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace selvaro::backend {

// Writes every open event stream from one thread: a stream costs a socket and a listener, not
// a worker. Its head has been written by the request that opened it; from then on this writer
// sends the chunks (frames, heartbeats, "rotate"), the final chunk when the stream ends, and
// notices a client that went away.
class StreamWriter {
public:
    struct Settings {
        int heartbeatSeconds = 15;
        int rotateSeconds = 0;                       // 0: never
        int writeStallSeconds = 10;                  // a client that reads nothing this long is cut
        std::function<bool()> heartbeatsStalled;     // the test switch: no heartbeats at all
    };
    StreamWriter(EventHub &hub, Settings settings);
    ~StreamWriter();
    void add(std::shared_ptr<Listener> listener, std::unique_ptr<Connection> connection);
    void stop();   // ends the open streams properly and joins the thread

private:
    struct Open;
    void run();
    void wake();
    bool pump(Open &stream, bool readable, int64_t now);   // false: the stream is over

    EventHub &hub_;
    Settings settings_;
    int wakeFd_ = -1;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Open>> added_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace selvaro::backend
