#pragma once

#include "util.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace selvaro::backend {

// Switches that tests turn on through the admin path, and the record of what was received.
struct PathFault {
    std::string path;        // relative path ("orders", "actions/quote", "stream"); "*" suffix = prefix
    std::string method;      // "" = any
    int status = 0;          // 0 = no failure, only the delay
    json body;               // reply body for a failure (null: the standard error body)
    std::string code = "unavailable";
    std::string message = "الخدمة غير متاحة مؤقتاً؛ حاول بعد قليل.";
    std::optional<int> retryAfter;
    int delayMs = 0;
    int remaining = -1;      // -1 = until cleared
    bool dropConnection = false;
};

struct RequestLogEntry {
    int64_t seq = 0;
    std::string at;
    std::string method;
    std::string path;
    std::string pharmacyId;
    std::string requestId;
    int status = 0;
};

struct ActionLogEntry {
    int64_t seq = 0;
    std::string at;
    std::string pharmacyId;
    std::string requestId;
    std::string action;
    std::string outcome;     // applied, rejected, repeat, dropped-before-commit, reply-dropped
};

class Faults {
public:
    bool matches(const PathFault &f, const std::string &method, const std::string &path) const;
    // The first armed fault for this request, spending one of its uses.
    std::optional<PathFault> take(const std::string &method, const std::string &path);
    void addPath(PathFault fault);

    bool takeDropReply(const std::string &action);
    bool takeDropBefore(const std::string &action);
    void armDropReply(const std::string &action, int count);
    void armDropBefore(const std::string &action, int count);

    void setStallHeartbeats(bool on);
    bool stallHeartbeats();
    void clear();

    int64_t logRequest(RequestLogEntry entry);
    void setRequestStatus(int64_t seq, int status);
    void setRequestId(int64_t seq, const std::string &requestId);
    void logAction(ActionLogEntry entry);
    json requests(int64_t since, const std::string &pathFilter);
    json actions(const std::string &requestId);
    json state();
    void clearLogs();

private:
    // Drops armed for the next `count` actions named `action` (any action when empty).
    struct ActionDrop {
        std::string action;
        int count = 0;
        // Spends one drop when this action is one it is armed for.
        bool take(const std::string &name);
    };

    std::mutex mutex_;
    std::vector<PathFault> paths_;
    ActionDrop dropReply_;
    ActionDrop dropBefore_;
    bool stall_ = false;
    // Each log keeps its newest entries, at most logEntries of them and logBytes of text.
    template <typename Entry>
    struct Log {
        std::deque<Entry> entries;
        size_t bytes = 0;
    };
    template <typename Entry>
    static void append(Log<Entry> &log, Entry entry);
    Log<RequestLogEntry> requests_;
    Log<ActionLogEntry> actions_;
    int64_t nextSeq_ = 1;
};

} // namespace selvaro::backend
