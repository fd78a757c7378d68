#pragma once

#include "util.h"

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// The data folder's one database file, in WAL mode. Writes go through one connection: every
// writer holds lock() around its work, which makes each handler's reads and writes one
// consistent unit. Readers that do not hold the lock each use a read-only connection of their
// own thread, so reads run side by side (WAL lets them) and never wait for one another.
class Database {
public:
    class Guard {
    public:
        explicit Guard(Database &db) : db_(&db) { db_->acquire(); }
        Guard(Guard &&other) noexcept : db_(other.db_) { other.db_ = nullptr; }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { unlock(); }
        void unlock()
        {
            if (db_)
                db_->release();
            db_ = nullptr;
        }

    private:
        Database *db_;
    };

    // One read transaction on this thread's read connection for its lifetime, so the several
    // statements of one reply see one committed state; nothing while the thread holds lock().
    class ReadSnapshot {
    public:
        explicit ReadSnapshot(Database &db);
        ReadSnapshot(const ReadSnapshot &) = delete;
        ReadSnapshot &operator=(const ReadSnapshot &) = delete;
        ~ReadSnapshot();

    private:
        sqlite3 *reader_ = nullptr;
    };

    ~Database();
    bool open(const std::string &path, std::string *error);
    void close();    // checkpoints the write-ahead log into the main file
    // The write connection while this thread holds lock(), otherwise this thread's reader.
    sqlite3 *handle();
    Guard lock() { return Guard(*this); }
    void exec(const char *sql);
    int schemaVersion();

    // Runs body inside BEGIN IMMEDIATE ... COMMIT; an exception rolls back and propagates.
    void transaction(const std::function<void()> &body);

    static constexpr int currentSchemaVersion = 2;

private:
    void acquire();
    void release();
    bool heldHere() const { return owner_.load() == std::this_thread::get_id(); }
    sqlite3 *reader();
    void migrate();

    sqlite3 *db_ = nullptr;
    std::string path_;
    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;                  // lock() nesting of the owner
    std::atomic<uint64_t> generation_{0};   // which open() the thread-local readers belong to
    std::mutex readersMutex_;
    std::vector<sqlite3 *> readers_;
};

} // namespace selvaro::backend
