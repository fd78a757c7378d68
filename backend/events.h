#pragma once

#include "util.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace selvaro::backend {

// One open event stream. Frames are queued here by publishers and written by the stream writer
// (stream.cpp), which the hub wakes on every change.
struct Listener {
    std::string pharmacyId;
    std::string uid;
    std::deque<std::string> frames;
    enum class Ending { none, end, breakOff } ending = Ending::none;
    int64_t openedAt = 0;
};

class EventHub {
public:
    std::shared_ptr<Listener> add(const std::string &pharmacyId, const std::string &uid);
    // add() unless the account already has perAccount streams or all accounts total (0 = no cap).
    std::shared_ptr<Listener> tryAdd(const std::string &pharmacyId, const std::string &uid,
                                     size_t perAccount, size_t total);
    void remove(const std::shared_ptr<Listener> &listener);

    // Queues "event: name" + "data: <json>" on every stream of the pharmacy ("" = every stream).
    void publish(const std::string &pharmacyId, const std::string &name, const json &data);
    void publishRaw(const std::string &pharmacyId, const std::string &frame);
    // Sends "locked" and ends the streams of an account (optionally of one pharmacy only).
    void lockAccount(const std::string &uid, const std::string &pharmacyId = {});
    void endStreams(const std::string &pharmacyId, Listener::Ending how);
    void shutdown();
    bool isShutdown();
    size_t count(const std::string &pharmacyId = {});

    static std::string frame(const std::string &name, const json &data);

    // Called after every change of a listener's frames or ending (by the stream writer).
    void setWake(std::function<void()> wake);

    std::mutex mutex;   // guards the listeners' frames and endings

private:
    void notify();
    std::function<void()> wake_;
    std::list<std::shared_ptr<Listener>> listeners_;
    bool shutdown_ = false;
};

} // namespace selvaro::backend
