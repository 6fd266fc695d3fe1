/*
 * Wraps one SQLite connection: opening sets the busy time-out, result codes and journal mode
 * before a schema runs, and a failed open, set-up or schema closes the handle again. The message
 * and primary code of such a failure are kept in fields, so callers can still read the reason, and
 * tell damage from other causes, once the handle is gone.
 */
#include "platform/sqlite/SqliteConnection.h"

#include <sqlite3.h>

namespace tirel::platform {

namespace {
constexpr int kBusyTimeoutMs = 5000;
}  // namespace

void SqliteConnection::Close::operator()(sqlite3* database) const { sqlite3_close_v2(database); }

SqliteConnection::SqliteConnection(const std::filesystem::path& file, bool syncLater) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite hands out a handle even when opening fails; it must be closed all the same.
    database_.reset(raw);
    if (rc != SQLITE_OK) {
        // Without a handle there is no connection to ask, so the text comes from the code alone.
        failure_ = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        // The low byte is the primary code, the form lastFailureMeansDamage() compares: an
        // extended 522 becomes 10, SQLITE_IOERR.
        failureCode_ = rc & 0xff;
        database_.reset();
        return;
    }
    if (!setUp(syncLater)) database_.reset();
}

SqliteConnection::SqliteConnection(const std::filesystem::path& file, const char* schema, bool syncLater)
    : SqliteConnection(file, syncLater) {
    // If the first step failed, the schema is skipped and its reason stays in failure_.
    if (isOpen() && !execute(schema)) database_.reset();
}

bool SqliteConnection::setUp(bool syncLater) {
    sqlite3_busy_timeout(database_.get(), kBusyTimeoutMs);
    sqlite3_extended_result_codes(database_.get(), 1);
    // Before the journal mode, whose change of a new file would otherwise wait on the disk.
    if (syncLater && !execute("PRAGMA synchronous=OFF")) return false;
    // journal_mode answers with a row; it is also the first statement that reads the file, so a
    // file that is no database fails here.
    auto journal = prepare("PRAGMA journal_mode=WAL");
    if (!journal.isValid()) return false;
    if (journal.step() != SqliteStatement::Step::Row) {
        failure_ = lastError();
        failureCode_ = sqlite3_errcode(database_.get()) & 0xff;
        return false;
    }
    journal.reset();
    return syncLater || execute("PRAGMA synchronous=FULL");
}

bool SqliteConnection::execute(const char* sql) {
    if (!database_) return false;
    char* message = nullptr;
    if (sqlite3_exec(database_.get(), sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    // SQLite allocates the message, so it is copied before sqlite3_free(), which accepts null.
    failure_ = message ? message : lastError();
    failureCode_ = sqlite3_errcode(database_.get()) & 0xff;
    sqlite3_free(message);
    return false;
}

bool SqliteConnection::checkpoint() {
    if (!database_) return false;
    // TRUNCATE also cuts the log file to zero length after copying it.
    const int rc = sqlite3_wal_checkpoint_v2(database_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    failure_ = lastError();
    failureCode_ = rc & 0xff;
    return false;
}

SqliteStatement SqliteConnection::prepare(const char* sql) {
    if (!database_) return SqliteStatement();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database_.get(), sql, -1, &statement, nullptr) != SQLITE_OK) {
        failure_ = lastError();
        failureCode_ = sqlite3_errcode(database_.get()) & 0xff;
        sqlite3_finalize(statement);
        return SqliteStatement();
    }
    return SqliteStatement(statement);
}

std::string SqliteConnection::lastError() const {
    if (!database_) return failure_;
    return sqlite3_errmsg(database_.get());
}

bool SqliteConnection::lastFailureMeansDamage() const {
    // A failed step() changes only the handle's code, not failureCode_, so an open connection
    // looks at both. Later successes do not clear failureCode_: recorded damage counts until
    // another recorded failure replaces it.
    const int code = database_ ? sqlite3_errcode(database_.get()) & 0xff : failureCode_;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT || failureCode_ == SQLITE_NOTADB ||
           failureCode_ == SQLITE_CORRUPT;
}

void SqliteConnection::close() { database_.reset(); }

}  // namespace tirel::platform
