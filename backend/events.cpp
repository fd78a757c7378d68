#include "events.h"

namespace selvaro::backend {

std::string EventHub::frame(const std::string &name, const json &data)
{
    return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

std::shared_ptr<Listener> EventHub::add(const std::string &pharmacyId, const std::string &uid)
{
    auto listener = std::make_shared<Listener>();
    listener->pharmacyId = pharmacyId;
    listener->uid = uid;
    listener->openedAt = nowMillis();
    std::lock_guard guard(mutex);
    listeners_.push_back(listener);
    return listener;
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
    wake.notify_all();
}

void EventHub::lockAccount(const std::string &uid, const std::string &pharmacyId)
{
    {
        std::lock_guard guard(mutex);
        for (auto &l : listeners_) {
            if ((uid.empty() || l->uid == uid) && (pharmacyId.empty() || l->pharmacyId == pharmacyId)) {
                l->frames.push_back(frame("locked", json::object()));
                l->ending = Listener::Ending::end;
            }
        }
    }
    wake.notify_all();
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
    wake.notify_all();
}

void EventHub::shutdown()
{
    {
        std::lock_guard guard(mutex);
        shutdown_ = true;
    }
    wake.notify_all();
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
