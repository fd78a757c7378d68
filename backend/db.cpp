/*
 * Wraps one SQLite file: Stmt prepares, binds and steps a single statement, and Database decides
 * which connection that statement should run on. A thread inside lock() gets the shared write
 * connection from handle(); other threads get a connection of their own, opened on first use and
 * remembered in a thread-local slot. A generation number, new for each successful connection in
 * open() and zeroed by close(), tells a thread whether its remembered connection still belongs to
 * the present opening. open() must succeed before other work, and it also brings the schema up to
 * date.
 */
#include "db.h"

#include <stdexcept>

namespace selvaro::backend {

Stmt::Stmt(sqlite3 *db, const char *sql) : db_(db)
{
    // SQLite compiles only the first statement in sql. If this throws, the destructor does not
    // run, but a failed prepare leaves stmt_ null, so nothing is leaked.
    check(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr));
}

Stmt::~Stmt()
{
    sqlite3_finalize(stmt_);
}

void Stmt::check(int rc) const
{
    // ROW and DONE are the two normal results of a step. The message is the connection's latest
    // error, so it must be read before another call on db_ replaces it.
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
}

void Stmt::bindOne(int index, const std::string &value)
{
    // The explicit size keeps embedded zero bytes, which raw salts may hold. SQLITE_TRANSIENT
    // makes SQLite copy the bytes, so a temporary passed to bind() may be gone by the time of
    // step().
    check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
}

void Stmt::bindOne(int index, const char *value)
{
    check(sqlite3_bind_text(stmt_, index, value, -1, SQLITE_TRANSIENT));
}

void Stmt::bindOne(int index, int64_t value)
{
    check(sqlite3_bind_int64(stmt_, index, value));
}

void Stmt::bindOne(int index, int value)
{
    // Without this overload a plain int would be ambiguous between int64_t and double.
    check(sqlite3_bind_int64(stmt_, index, value));
}

void Stmt::bindOne(int index, double value)
{
    check(sqlite3_bind_double(stmt_, index, value));
}

void Stmt::bindOne(int index, std::nullptr_t)
{
    check(sqlite3_bind_null(stmt_, index));
}

bool Stmt::step()
{
    const int rc = sqlite3_step(stmt_);
    check(rc);
    return rc == SQLITE_ROW;
}

void Stmt::run()
{
    while (step()) {
    }
}

int Stmt::changes() const
{
    // Counts the rows of the connection's last finished INSERT, UPDATE or DELETE, so call it
    // straight after run().
    return sqlite3_changes(db_);
}

std::string Stmt::text(int column) const
{
    // The text is fetched before its byte count because fetching may convert the value and change
    // its length. NULL comes back as an empty string; isNull() tells the two apart.
    const auto *p = sqlite3_column_text(stmt_, column);
    if (!p)
        return {};
    return std::string(reinterpret_cast<const char *>(p),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string Stmt::blob(int column) const
{
    const void *p = sqlite3_column_blob(stmt_, column);
    if (!p)
        return {};
    return std::string(static_cast<const char *>(p),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int64_t Stmt::integer(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

double Stmt::real(int column) const
{
    return sqlite3_column_double(stmt_, column);
}

bool Stmt::isNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Database::~Database()
{
    close();
}

namespace {
// Shared by all Database objects, so no two openings get the same number. The first is 1, which
// leaves 0 to mean closed.
std::atomic<uint64_t> openings{0};

// This thread's read connection and the opening of the database it belongs to.
struct ReaderSlot {
    uint64_t generation = 0;
    sqlite3 *connection = nullptr;
};
thread_local ReaderSlot readerSlot;
} // namespace

void Database::acquire()
{
    mutex_.lock();
    // depth_ is touched only while mutex_ is held. Nested locks just raise it, and the owner is
    // recorded at the outermost one.
    if (depth_++ == 0)
        owner_ = std::this_thread::get_id();
}

void Database::release()
{
    // The owner is cleared before unlocking; done afterwards, it could wipe the id of the next
    // thread to get the lock.
    if (--depth_ == 0)
        owner_ = std::thread::id();
    mutex_.unlock();
}

sqlite3 *Database::handle()
{
    return heldHere() || !db_ ? db_ : reader();
}

sqlite3 *Database::reader()
{
    const uint64_t generation = generation_;
    // close() and a new open() both change generation_, so a pointer left over from an earlier
    // opening fails this test and is not reused.
    if (readerSlot.connection && readerSlot.generation == generation)
        return readerSlot.connection;
    sqlite3 *c = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(c);
        // Nothing is stored in the slot here, so the next call tries again to open a reader.
        return db_;   // falls back to the shared connection's statements, which then fail or serialise
    }
    sqlite3_busy_timeout(c, 5000);
    sqlite3_exec(c, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    {
        std::lock_guard guard(readersMutex_);
        readers_.push_back(c);
    }
    readerSlot = {generation, c};
    return c;
}

Database::ReadSnapshot::ReadSnapshot(Database &db)
{
    if (db.heldHere() || !db.db_)
        return;
    reader_ = db.reader();
    // No transaction is begun on the shared connection. BEGIN also fails if this thread already
    // has a snapshot open, so an inner snapshot stays idle and the outer one ends the transaction.
    if (reader_ == db.db_ || sqlite3_exec(reader_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        reader_ = nullptr;
}

Database::ReadSnapshot::~ReadSnapshot()
{
    // Autocommit being on means SQLite has already ended the transaction, and there is nothing to
    // commit.
    if (reader_ && !sqlite3_get_autocommit(reader_))
        sqlite3_exec(reader_, "COMMIT", nullptr, nullptr, nullptr);
}

bool Database::open(const std::string &path, std::string *error)
{
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        if (error)
            *error = db_ ? sqlite3_errmsg(db_) : "cannot open database";
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    path_ = path;
    generation_ = ++openings;
    try {
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=ON");
        migrate();
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
    return true;
}

void Database::close()
{
    auto guard = lock();
    if (!db_)
        return;
    {
        std::lock_guard readersGuard(readersMutex_);
        // Readers are closed before the checkpoint, since an open read transaction could keep it
        // from emptying the log.
        for (sqlite3 *r : readers_)
            sqlite3_close_v2(r);
        readers_.clear();
        generation_ = 0;
    }
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Database::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown";
        sqlite3_free(message);
        throw std::runtime_error("database: " + text);
    }
}

void Database::transaction(const std::function<void()> &body)
{
    // Holding the lock makes handle() return db_ inside body, so its statements join this
    // transaction. The lock may be nested but the transaction may not: a second BEGIN on the
    // connection fails.
    auto guard = lock();
    exec("BEGIN IMMEDIATE");
    try {
        body();
    } catch (...) {
        exec("ROLLBACK");
        throw;
    }
    exec("COMMIT");
}

int Database::schemaVersion()
{
    Stmt s(db_, "PRAGMA user_version");
    return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

namespace {

// Each entry moves the schema from version i to i + 1; they are applied in order, each in its
// own transaction, so a data folder of any earlier version is brought up to date on start.
const char *const migrations[] = {
    // 1: accounts, tokens, records, operations, codes, storage objects
    R"sql(
    CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
    CREATE TABLE accounts(
        uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE COLLATE NOCASE,
        display_name TEXT, salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL,
        disabled INTEGER NOT NULL DEFAULT 0, failed_attempts INTEGER NOT NULL DEFAULT 0,
        locked_until INTEGER NOT NULL DEFAULT 0, demo_password TEXT);
    CREATE TABLE pharmacies(id TEXT PRIMARY KEY, name TEXT NOT NULL, profile TEXT NOT NULL);
    CREATE TABLE memberships(uid TEXT NOT NULL, pharmacy_id TEXT NOT NULL,
        role TEXT NOT NULL DEFAULT 'owner', PRIMARY KEY(uid, pharmacy_id));
    CREATE TABLE id_tokens(token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL,
        refresh_hash TEXT, expires_at INTEGER NOT NULL);
    CREATE TABLE refresh_tokens(token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL,
        created_at INTEGER NOT NULL, revoked INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE outbox(id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL,
        kind TEXT NOT NULL, body TEXT NOT NULL, created_at TEXT NOT NULL);
    CREATE TABLE records(seq INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL,
        pharmacy_id TEXT NOT NULL, parent TEXT NOT NULL DEFAULT '', id TEXT NOT NULL,
        doc TEXT NOT NULL, UNIQUE(kind, pharmacy_id, id));
    CREATE INDEX records_list ON records(kind, pharmacy_id, parent, seq);
    CREATE TABLE operations(pharmacy_id TEXT NOT NULL, request_id TEXT NOT NULL,
        uid TEXT NOT NULL, action TEXT NOT NULL, status TEXT NOT NULL, http_status INTEGER NOT NULL,
        reply TEXT NOT NULL, repeats INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL,
        PRIMARY KEY(pharmacy_id, request_id));
    CREATE TABLE codes(id INTEGER PRIMARY KEY AUTOINCREMENT, pharmacy_id TEXT NOT NULL,
        order_id TEXT NOT NULL, kind TEXT NOT NULL, subject TEXT NOT NULL DEFAULT '',
        code TEXT NOT NULL, tries_left INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0,
        created_at TEXT NOT NULL);
    CREATE INDEX codes_order ON codes(pharmacy_id, order_id, kind);
    CREATE TABLE objects(path TEXT PRIMARY KEY, token TEXT NOT NULL, content_type TEXT NOT NULL,
        file TEXT NOT NULL, size INTEGER NOT NULL, created_at TEXT NOT NULL);
    )sql",
    // 2: a log of refused sign-ins kept apart from the account row
    R"sql(
    CREATE TABLE sign_in_log(id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL,
        ok INTEGER NOT NULL, at TEXT NOT NULL);
    )sql",
};

// Adding a migration without raising currentSchemaVersion, or the reverse, stops the build.
static_assert(sizeof(migrations) / sizeof(migrations[0]) == Database::currentSchemaVersion);

} // namespace

void Database::migrate()
{
    auto guard = lock();
    int version = schemaVersion();
    if (version > currentSchemaVersion)
        throw std::runtime_error("the data folder was written by a newer back end");
    for (; version < currentSchemaVersion; ++version) {
        exec("BEGIN IMMEDIATE");
        try {
            // The current version is the index of the next step: at version 1, migrations[1] runs
            // and user_version becomes 2. Both changes share one transaction, so a failed step
            // leaves the old version number with the old schema.
            exec(migrations[version]);
            const std::string pragma = "PRAGMA user_version=" + std::to_string(version + 1);
            exec(pragma.c_str());
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
        exec("COMMIT");
    }
}

} // namespace selvaro::backend
