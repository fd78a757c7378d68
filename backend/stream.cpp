// The event stream: one long chunked response per listener, woken by the hub's condition
// variable. Heartbeats keep it alive; invalidations, "rotate" and "locked" are queued frames.
#include "service.h"

#include <chrono>

namespace selvaro::backend {

void Service::registerStream()
{
    route("GET", "/desktopPharmacyApi/v1/stream", Access::pharmacy,
          [this](const httplib::Request &, httplib::Response &res, Caller &c) {
              auto listener = hub.add(c.pharmacyId, c.uid);
              // The first heartbeat goes out at once so the desk turns live without waiting.
              listener->frames.push_back(EventHub::frame("heartbeat", {{"at", isoNow()}}));
              auto nextBeat = std::make_shared<int64_t>(nowMillis() + options.heartbeatSeconds * 1000LL);
              const int64_t rotateAt = options.streamRotateSeconds > 0
                  ? nowMillis() + options.streamRotateSeconds * 1000LL : 0;
              res.set_header("Cache-Control", "no-store");
              res.set_header("X-Accel-Buffering", "no");
              res.set_chunked_content_provider(
                  // Exactly this type: the server compresses other text bodies, which would hold events
                  // back in the compressor.
                  "text/event-stream",
                  [this, listener, nextBeat, rotateAt](size_t, httplib::DataSink &sink) {
                      std::unique_lock lock(hub.mutex);
                      const auto deadline = std::chrono::system_clock::time_point(
                          std::chrono::milliseconds(std::min(*nextBeat, nowMillis() + 1000)));
                      hub.wake.wait_until(lock, deadline, [&] {
                          return !listener->frames.empty() || listener->ending != Listener::Ending::none;
                      });
                      std::deque<std::string> frames;
                      frames.swap(listener->frames);
                      const auto ending = listener->ending;
                      lock.unlock();
                      for (const auto &f : frames) {
                          if (!sink.write(f.data(), f.size()))
                              return false;
                      }
                      if (ending == Listener::Ending::breakOff)
                          return false;    // the connection is cut without a proper end
                      if (ending == Listener::Ending::end || hub.isShutdown()) {
                          sink.done();
                          return true;
                      }
                      const int64_t now = nowMillis();
                      if (rotateAt && now >= rotateAt) {
                          const std::string f = EventHub::frame("rotate", json::object());
                          sink.write(f.data(), f.size());
                          sink.done();
                          return true;
                      }
                      if (now >= *nextBeat) {
                          *nextBeat = now + options.heartbeatSeconds * 1000LL;
                          if (!faults.stallHeartbeats()) {
                              const std::string f = EventHub::frame("heartbeat", {{"at", isoNow()}});
                              if (!sink.write(f.data(), f.size()))
                                  return false;
                          }
                      }
                      return sink.is_writable();
                  },
                  [this, listener](bool) { hub.remove(listener); });
          });
}

} // namespace selvaro::backend
