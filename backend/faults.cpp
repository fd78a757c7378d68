/*
 * Holds the switches that make requests fail, stall or lose replies, and two bounded in-memory
 * logs of requests and actions. Path faults are tried in the order they were added and spent by
 * take; the drop counters are armed with a count and used up one matching action at a time. One
 * mutex guards switches, logs and the sequence counter; the public methods that touch them lock it
 * themselves, so none of these may call another. Both logs draw on one sequence, so their entries
 * can be put in a common order.
 */
#include "faults.h"

namespace selvaro::backend {

namespace {
constexpr size_t logEntries = 20000;
constexpr size_t logBytes = 8 * 1024 * 1024;
constexpr size_t entryOverhead = 160;   // the entry's own fields and the deque's share

// Counts string lengths, not capacities. append adds this figure and later subtracts it for the
// same entry, so a counted string changed in between must correct log.bytes too.
size_t sizeOf(const RequestLogEntry &e)
{
    return entryOverhead + e.at.size() + e.method.size() + e.path.size() + e.pharmacyId.size()
        + e.requestId.size();
}

size_t sizeOf(const ActionLogEntry &e)
{
    return entryOverhead + e.at.size() + e.pharmacyId.size() + e.requestId.size() + e.action.size()
        + e.outcome.size();
}
} // namespace

// Reads no shared state and takes no lock, so take can call it while holding the mutex.
bool Faults::matches(const PathFault &f, const std::string &method, const std::string &path) const
{
    if (!f.method.empty() && f.method != method)
        return false;
    if (!f.path.empty() && f.path.back() == '*')
        return path.compare(0, f.path.size() - 1, f.path, 0, f.path.size() - 1) == 0;
    return f.path == path;
}

std::optional<PathFault> Faults::take(const std::string &method, const std::string &path)
{
    std::lock_guard guard(mutex_);
    for (auto it = paths_.begin(); it != paths_.end(); ++it) {
        if (!matches(*it, method, path))
            continue;
        // Copied first because the erase below destroys the element; the copy still shows the
        // count from before this use.
        PathFault found = *it;
        // A count of 2 drops to 1 and the fault stays; 1 drops to 0 and it is erased. Zero or -1
        // is not counted down.
        if (it->remaining > 0 && --it->remaining == 0)
            paths_.erase(it);
        return found;
    }
    return std::nullopt;
}

void Faults::addPath(PathFault fault)
{
    std::lock_guard guard(mutex_);
    paths_.push_back(std::move(fault));
}

// Takes no lock: its callers hold mutex_, so two threads cannot spend the same last drop.
bool Faults::ActionDrop::take(const std::string &name)
{
    if (count <= 0 || (!action.empty() && action != name))
        return false;
    --count;
    return true;
}

bool Faults::takeDropReply(const std::string &action)
{
    std::lock_guard guard(mutex_);
    return dropReply_.take(action);
}

bool Faults::takeDropBefore(const std::string &action)
{
    std::lock_guard guard(mutex_);
    return dropBefore_.take(action);
}

void Faults::armDropReply(const std::string &action, int count)
{
    std::lock_guard guard(mutex_);
    // Replaces what was armed before instead of adding to it, so a count of 0 disarms.
    dropReply_ = {action, count};
}

void Faults::armDropBefore(const std::string &action, int count)
{
    std::lock_guard guard(mutex_);
    dropBefore_ = {action, count};
}

void Faults::setStallHeartbeats(bool on)
{
    std::lock_guard guard(mutex_);
    stall_ = on;
}

bool Faults::stallHeartbeats()
{
    std::lock_guard guard(mutex_);
    return stall_;
}

void Faults::clear()
{
    std::lock_guard guard(mutex_);
    paths_.clear();
    dropReply_ = {};
    dropBefore_ = {};
    stall_ = false;
}

template <typename Entry>
void Faults::append(Log<Entry> &log, Entry entry)
{
    log.bytes += sizeOf(entry);
    log.entries.push_back(std::move(entry));
    // The newest entry stays even when it alone exceeds logBytes. Trimming from the front keeps
    // seq rising towards the back.
    while (log.entries.size() > 1 && (log.entries.size() > logEntries || log.bytes > logBytes)) {
        log.bytes -= sizeOf(log.entries.front());
        log.entries.pop_front();
    }
}

int64_t Faults::logRequest(RequestLogEntry entry)
{
    std::lock_guard guard(mutex_);
    const int64_t seq = entry.seq = nextSeq_++;
    append(requests_, std::move(entry));
    return seq;
}

void Faults::setRequestStatus(int64_t seq, int status)
{
    std::lock_guard guard(mutex_);
    for (auto it = requests_.entries.rbegin(); it != requests_.entries.rend(); ++it) {
        if (it->seq == seq) {
            it->status = status;
            return;
        }
        // Numbers fall in this direction, so a smaller one means the entry is already gone and the
        // update is dropped.
        if (it->seq < seq)
            return;
    }
}

void Faults::setRequestId(int64_t seq, const std::string &requestId)
{
    std::lock_guard guard(mutex_);
    for (auto it = requests_.entries.rbegin(); it != requests_.entries.rend(); ++it) {
        if (it->seq == seq) {
            // A shorter id makes the unsigned difference wrap, and the addition wraps it back: 10
            // characters replaced by 4 lower bytes by 6.
            requests_.bytes += requestId.size() - it->requestId.size();
            it->requestId = requestId;
            return;
        }
        if (it->seq < seq)
            return;
    }
}

void Faults::logAction(ActionLogEntry entry)
{
    std::lock_guard guard(mutex_);
    entry.seq = nextSeq_++;
    append(actions_, std::move(entry));
}

json Faults::requests(int64_t since, const std::string &pathFilter)
{
    std::lock_guard guard(mutex_);
    json rows = json::array();
    for (const auto &r : requests_.entries) {
        // since is exclusive: passing the last seq seen gives only newer rows.
        if (r.seq <= since || (!pathFilter.empty() && r.path != pathFilter))
            continue;
        rows.push_back({{"seq", r.seq}, {"at", r.at}, {"method", r.method}, {"path", r.path},
                        {"pharmacyId", r.pharmacyId}, {"requestId", r.requestId},
                        {"status", r.status}});
    }
    return rows;
}

json Faults::actions(const std::string &requestId)
{
    std::lock_guard guard(mutex_);
    json rows = json::array();
    for (const auto &a : actions_.entries) {
        if (!requestId.empty() && a.requestId != requestId)
            continue;
        rows.push_back({{"seq", a.seq}, {"at", a.at}, {"pharmacyId", a.pharmacyId},
                        {"requestId", a.requestId}, {"action", a.action}, {"outcome", a.outcome}});
    }
    return rows;
}

json Faults::state()
{
    std::lock_guard guard(mutex_);
    json paths = json::array();
    for (const auto &p : paths_) {
        paths.push_back({{"path", p.path}, {"method", p.method}, {"status", p.status},
                         {"delayMs", p.delayMs}, {"remaining", p.remaining},
                         {"dropConnection", p.dropConnection}});
    }
    return {{"paths", paths},
            {"dropNextReply", {{"action", dropReply_.action}, {"count", dropReply_.count}}},
            {"dropNextAction", {{"action", dropBefore_.action}, {"count", dropBefore_.count}}},
            {"stallHeartbeats", stall_}};
}

void Faults::clearLogs()
{
    std::lock_guard guard(mutex_);
    // nextSeq_ is kept, so a late setRequestStatus for a cleared entry cannot hit a new one.
    requests_ = {};
    actions_ = {};
}

} // namespace selvaro::backend
