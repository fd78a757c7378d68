#pragma once

#include "util.h"

#include <sqlite3.h>

#include <functional>
#include <mutex>
#include <string>

namespace selvaro::backend {

// One prepared statement; values are only ever bound, never spliced into the SQL text.
class Stmt {
public:
    Stmt(sqlite3 *db, const char *sql);
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    template <class... Args>
    Stmt &bind(const Args &...args)
    {
        int index = 1;
        (bindOne(index++, args), ...);
        return *this;
    }
    bool step();     // true while a row is available
    void run();      // steps to the end
    int changes() const;

    std::string text(int column) const;
    int64_t integer(int column) const;
    double real(int column) const;
    bool isNull(int column) const;
    std::string blob(int column) const;

private:
    void bindOne(int index, const std::string &value);
    void bindOne(int index, const char *value);
    void bindOne(int index, int64_t value);
    void bindOne(int index, int value);
    void bindOne(int index, double value);
    void bindOne(int index, std::nullptr_t);
    void check(int rc) const;

    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};

struct Blob {
    std::string bytes;
};

// The data folder's one database file. Every caller holds lock() around its work, which makes
// each handler's reads and writes one consistent unit.
class Database {
public:
    ~Database();
    bool open(const std::string &path, std::string *error);
    void close();    // checkpoints the write-ahead log into the main file
    sqlite3 *handle() const { return db_; }
    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }
    void exec(const char *sql);
    int schemaVersion();

    // Runs body inside BEGIN IMMEDIATE ... COMMIT; an exception rolls back and propagates.
    void transaction(const std::function<void()> &body);

    static constexpr int currentSchemaVersion = 2;

private:
    void migrate();
    sqlite3 *db_ = nullptr;
    std::recursive_mutex mutex_;
};

} // namespace selvaro::backend
