/*
 * Delivers events by appending text frames to the queue of each matching listener and then running
 * a wake callback. Queues, ending states and the shutdown flag change under one mutex. Methods
 * that call notify() release that mutex first, since notify() takes it too. An empty pharmacy id
 * matches all listeners.
 */
#include "events.h"

#include <algorithm>

namespace selvaro::backend {

std::string EventHub::frame(const std::string &name, const json &data)
{
    // The blank line ends the event. dump() without indentation escapes line breaks inside
    // strings, so one data line is enough.
    return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

void EventHub::setWake(std::function<void()> wake)
{
    std::lock_guard guard(mutex);
    wake_ = std::move(wake);
}

void EventHub::notify()
{
    // The callback is copied and run outside the lock, so it may call the hub again without
    // deadlock.
    std::function<void()> wake;
    {
        std::lock_guard guard(mutex);
        wake = wake_;
    }
    if (wake)
        wake();
}

std::shared_ptr<Listener> EventHub::tryAdd(const std::string &pharmacyId, const std::string &uid,
                                           size_t perAccount, size_t total)
{
    auto listener = std::make_shared<Listener>();
    listener->pharmacyId = pharmacyId;
    listener->uid = uid;
    listener->openedAt = nowMillis();
    // Counting and inserting share one lock, so two concurrent calls cannot both take the last
    // place.
    std::lock_guard guard(mutex);
    const size_t ofAccount = static_cast<size_t>(std::count_if(
        listeners_.begin(), listeners_.end(), [&](const auto &l) { return l->uid == uid; }));
    // A limit of 0 means no limit, which is why add() never gets null.
    if ((total > 0 && listeners_.size() >= total) || (perAccount > 0 && ofAccount >= perAccount))
        return nullptr;
    listeners_.push_back(listener);
    return listener;
}

std::shared_ptr<Listener> EventHub::add(const std::string &pharmacyId, const std::string &uid)
{
    return tryAdd(pharmacyId, uid, 0, 0);
}

void EventHub::remove(const std::shared_ptr<Listener> &listener)
{
    std::lock_guard guard(mutex);
    listeners_.remove(listener);
}

void EventHub::publish(const std::string &pharmacyId, const std::string &name, const json &data)
{
    publishRaw(pharmacyId, frame(name, data));
}

void EventHub::publishRaw(const std::string &pharmacyId, const std::string &text)
{
    {
        std::lock_guard guard(mutex);
        for (auto &l : listeners_) {
            if (pharmacyId.empty() || l->pharmacyId == pharmacyId)
                l->frames.push_back(text);
        }
    }
    notify();
}

void EventHub::lockAccount(const std::string &uid, const std::string &pharmacyId)
{
    {
        std::lock_guard guard(mutex);
        for (auto &l : listeners_) {
            if ((uid.empty() || l->uid == uid) && (pharmacyId.empty() || l->pharmacyId == pharmacyId)) {
                // The frame is queued along with the ending mark, under the same lock, so a reader
                // holding the mutex sees both or neither.
                l->frames.push_back(frame("locked", json::object()));
                l->ending = Listener::Ending::end;
            }
        }
    }
    notify();
}

void EventHub::endStreams(const std::string &pharmacyId, Listener::Ending how)
{
    {
        std::lock_guard guard(mutex);
        for (auto &l : listeners_) {
            if (pharmacyId.empty() || l->pharmacyId == pharmacyId)
                l->ending = how;
        }
    }
    notify();
}

void EventHub::shutdown()
{
    {
        std::lock_guard guard(mutex);
        shutdown_ = true;
    }
    notify();
}

bool EventHub::isShutdown()
{
    std::lock_guard guard(mutex);
    return shutdown_;
}

size_t EventHub::count(const std::string &pharmacyId)
{
    std::lock_guard guard(mutex);
    size_t n = 0;
    for (auto &l : listeners_) {
        if (pharmacyId.empty() || l->pharmacyId == pharmacyId)
            ++n;
    }
    return n;
}

} // namespace selvaro::backend
