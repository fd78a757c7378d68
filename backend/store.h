#pragma once

#include "db.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvaro::backend {

// Records (orders, stock items, chats, messages, notifications, ...) are JSON documents keyed by
// kind, pharmacy and id. Each keeps the sequence number of its first write, so lists ordered by
// it (newest first) page with a key cursor: rows added meanwhile never shift a later page.
struct Page {
    std::vector<json> rows;
    std::optional<std::string> nextCursor;
};

json pageReply(const Page &page);

std::optional<json> getRecord(Database &db, const std::string &kind, const std::string &pharmacy,
                              const std::string &id);
void putRecord(Database &db, const std::string &kind, const std::string &pharmacy,
               const std::string &id, const json &doc, const std::string &parent = {});
// Moves a record to the front of its list (a chat with a new message).
void bumpRecord(Database &db, const std::string &kind, const std::string &pharmacy, const std::string &id);
bool deleteRecord(Database &db, const std::string &kind, const std::string &pharmacy,
                  const std::string &id);
std::vector<json> allRecords(Database &db, const std::string &kind, const std::string &pharmacy,
                             const std::optional<std::string> &parent = std::nullopt);
// The statuses a list keeps (or, with keepListed off, every status but those), decided by the
// database before a document is parsed: a list that shows few of many records reads only them.
struct StatusFilter {
    std::vector<std::string> statuses;
    bool keepListed = true;
};
Page pageRecords(Database &db, const std::string &kind, const std::string &pharmacy,
                 const std::string &parent, const std::string &cursor, size_t limit,
                 const std::function<bool(const json &)> &keep = {},
                 const std::optional<StatusFilter> &status = std::nullopt);
int64_t countRecords(Database &db, const std::string &kind, const std::string &pharmacy);

} // namespace selvaro::backend
