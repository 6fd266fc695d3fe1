#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/sqlite/SqliteStatement.h"

struct sqlite3;

namespace tirel::platform {

// One connection to an SQLite database file, closed on destruction. Every connection runs with
// journal_mode=WAL and synchronous=FULL, so that a committed transaction is on disk when
// COMMIT returns, and waits at most a few seconds for another connection's lock.
// Move-only; one thread at a time. Statements it prepares must be destroyed before it.
class SqliteConnection {
public:
    SqliteConnection() = default;  // not open
    // Opens the file, creating an empty database when it is missing. Check isOpen(); failure()
    // tells why not (SQLite's own message, which never holds a stored value).
    explicit SqliteConnection(const std::filesystem::path& file, bool syncLater = false);
    // Opens the file as above, then runs `schema` (SQL that creates what is missing). Not open
    // when either step fails; failure() tells why. With `syncLater`, the connection runs with
    // synchronous=OFF until the caller sets FULL: for a file that holds nothing yet, whose
    // making need not wait on the disk as long as a checkpoint follows before any write.
    SqliteConnection(const std::filesystem::path& file, const char* schema, bool syncLater = false);

    bool isOpen() const { return database_ != nullptr; }
    const std::string& failure() const { return failure_; }

    // Runs SQL without parameters (schema, BEGIN, COMMIT). Returns false on failure and records
    // the reason in failure().
    bool execute(const char* sql);
    // Copies every committed transaction from the write-ahead log into the database file, syncs
    // it and empties the log, so that what was committed no longer depends on the log. Waits
    // (up to the busy time-out) for readers of other connections. False on failure, with the
    // reason in failure(); what was committed is still safe in the log then.
    bool checkpoint();
    // Compiles one statement; an invalid one (failure() says why) when that fails.
    SqliteStatement prepare(const char* sql);
    // The message of the connection's last failed call.
    std::string lastError() const;
    // Whether the last failure says that the file is damaged: not a database, or corrupt.
    bool lastFailureMeansDamage() const;
    // Closes the connection; isOpen() turns false.
    void close();

private:
    struct Close {
        void operator()(sqlite3* database) const;
    };
    bool setUp(bool syncLater);
    std::unique_ptr<sqlite3, Close> database_;
    std::string failure_;
    int failureCode_ = 0;  // SQLite's primary result code of the last failure
};

}  // namespace tirel::platform
