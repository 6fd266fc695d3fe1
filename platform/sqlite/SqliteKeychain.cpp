/*
 * Keeps string pairs in one SQLite table, in a way chosen at construction. With atOnce, reads and
 * writes step prepared statements directly, and a checkpoint follows each successful write. With
 * behind, load() fills a map that answers reads, while change() updates the map and posts the same
 * change to the writer. From the writer's first job on, the connection and its write statements
 * are used on that thread alone.
 */
#include "platform/sqlite/SqliteKeychain.h"

#include <tirel/platform/foundation/Log.h>
#include "platform/sqlite/SqliteStoreFile.h"

namespace tirel::platform {

namespace {
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keychain (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)";
constexpr const char* kSelect = "SELECT value FROM keychain WHERE key = ?1";
constexpr const char* kSelectAll = "SELECT key, value FROM keychain";
// "excluded" is the row the INSERT proposed, so writing a key again replaces its value instead of
// breaking the primary key.
constexpr const char* kUpsert =
    "INSERT INTO keychain (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr const char* kErase = "DELETE FROM keychain WHERE key = ?1";
}  // namespace

SqliteKeychain::SqliteKeychain(std::filesystem::path file, std::shared_ptr<Log> log, Writes writes)
    : file_(std::move(file)), log_(log ? std::move(log) : std::make_shared<Log>()) {
    // load() needs the open connection and runs before the writer exists, so it has the database
    // to itself.
    open_ = open(writes == Writes::atOnce) && (writes == Writes::atOnce || load());
    if (!open_) {
        // The statements go before the connection that prepared them, and a half-filled map is
        // emptied so that reads find nothing.
        select_ = SqliteStatement();
        upsert_ = SqliteStatement();
        erase_ = SqliteStatement();
        database_.close();
        values_.clear();
        return;
    }
    if (writes == Writes::atOnce) return;
    writer_ = std::make_unique<SqliteWriter>();
    // What a crash left in the log goes into the file before anything new is written.
    writer_->post([this] { database_.checkpoint(); });
}

bool SqliteKeychain::load() {
    auto select = database_.prepare(kSelectAll);
    for (;;) {
        // A statement that could not be prepared counts as a failed step, so both cases reach the
        // same report.
        switch (select.isValid() ? select.step() : SqliteStatement::Step::Failed) {
            // This continue belongs to the for loop, while the break in the Failed case leaves
            // only the switch and falls through to the report.
            case SqliteStatement::Step::Row: values_[select.columnText(0)] = select.columnText(1); continue;
            case SqliteStatement::Step::Done: return true;
            case SqliteStatement::Step::Failed: break;
        }
        report("cannot read " + file_.string(), database_.lastError());
        return false;
    }
}

void SqliteKeychain::written() {
    if (writer_) writer_->drain();
}

bool SqliteKeychain::open(bool settleAtOpen) {
    auto opened = SqliteStoreFile::open(file_, kSchema, *log_, "keychain", settleAtOpen);
    if (!opened.connection.isOpen()) {
        report("cannot open " + file_.string(), opened.failure);
        return false;
    }
    database_ = std::move(opened.connection);
    select_ = database_.prepare(kSelect);
    upsert_ = database_.prepare(kUpsert);
    erase_ = database_.prepare(kErase);
    if (!select_.isValid() || !upsert_.isValid() || !erase_.isValid()) {
        report("cannot read " + file_.string(), database_.lastError());
        return false;
    }
    return true;
}

std::optional<std::string> SqliteKeychain::stringForKey(const std::string& key) const {
    // The map already holds changes still queued for the writer, so a read sees the latest write.
    if (writer_) {
        auto it = values_.find(key);
        return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    if (!select_.isValid()) return std::nullopt;
    SqliteStatement::Scope scope(select_);
    if (!select_.bindText(1, key)) return std::nullopt;
    switch (select_.step()) {
        case SqliteStatement::Step::Row:
            failing_ = false;
            return select_.columnText(0);
        case SqliteStatement::Step::Done:
            failing_ = false;
            return std::nullopt;
        case SqliteStatement::Step::Failed:
            break;
    }
    // Only the first failure in a row is logged; a Row or Done clears the flag, so a failure after
    // a success is reported again.
    if (!failing_) report("cannot read " + file_.string(), database_.lastError());
    failing_ = true;
    return std::nullopt;
}

bool SqliteKeychain::setString(const std::string& key, const std::string& value) {
    if (writer_) return change(key, value);
    return run(upsert_, key, &value);
}

bool SqliteKeychain::removeKey(const std::string& key) {
    if (writer_) return change(key, std::nullopt);
    return run(erase_, key, nullptr);
}

bool SqliteKeychain::change(const std::string& key, std::optional<std::string> value) {
    if (!open_) return false;
    if (value)
        values_[key] = *value;
    else
        values_.erase(key);
    // The job runs after this call may have returned, so it holds its own copies of key and value.
    writer_->post([this, key, value = std::move(value)]() mutable { writeBehind(key, std::move(value)); });
    // Tells how the writer's latest finished write went, not necessarily this one, which may still
    // be queued. False after a failed write does not undo the change in the map or withdraw the
    // job.
    return !failing_;
}

// The same commit and checkpoint as a write at once makes, with what failed before.
void SqliteKeychain::writeBehind(const std::string& key, std::optional<std::string> value) {
    // A newer change replaces a failed one for the same key: if a=1 failed and a=2 follows, only
    // a=2 is written.
    unwritten_[key] = std::move(value);
    const auto write = [&] {
        // IMMEDIATE takes the write lock here, so another writer is waited for before any change
        // is made.
        if (!database_.execute("BEGIN IMMEDIATE")) return false;
        // The map runs in key order, not call order; that is harmless because each key occurs once
        // and all are committed together.
        for (const auto& [name, text] : unwritten_) {
            SqliteStatement& statement = text ? upsert_ : erase_;
            SqliteStatement::Scope scope(statement);
            if (!statement.bindText(1, name) || (text && !statement.bindText(2, *text)) ||
                statement.step() != SqliteStatement::Step::Done)
                return false;
        }
        return database_.execute("COMMIT");
    };
    if (write()) {
        unwritten_.clear();
        failing_ = false;
        settle();
        return;
    }
    // Read before ROLLBACK, whose own result would replace the message. unwritten_ stays filled,
    // so the next change's job tries these again.
    const std::string why = database_.lastError();
    database_.execute("ROLLBACK");
    if (!failing_) report("cannot write to " + file_.string(), why);
    failing_ = true;
}

// One write in its own transaction (autocommit): on disk when step() returns. It is then
// copied from the write-ahead log into the file, so that damage to the log alone cannot take
// back a write that was acknowledged.
bool SqliteKeychain::run(SqliteStatement& statement, const std::string& key, const std::string* value) {
    if (!statement.isValid()) return false;
    bool done = false;
    {
        SqliteStatement::Scope scope(statement);
        // A null value goes with the erase statement, which has no second parameter to bind.
        done = statement.bindText(1, key) && (!value || statement.bindText(2, *value)) &&
               statement.step() == SqliteStatement::Step::Done;
    }
    if (done) {
        failing_ = false;
        settle();
        return true;
    }
    if (!failing_) report("cannot write to " + file_.string(), database_.lastError());
    failing_ = true;
    return false;
}

void SqliteKeychain::settle() {
    // A failed checkpoint does not turn the write into a failure, since its commit already stands;
    // it gives one warning until a checkpoint succeeds again.
    if (database_.checkpoint()) {
        settleFailing_ = false;
    } else if (!settleFailing_) {
        settleFailing_ = true;
        log_->warning("keychain: cannot copy the write-ahead log into " + file_.string() + " (" +
                      database_.failure() + "); the write is safe in the log");
    }
}

void SqliteKeychain::report(const std::string& what, const std::string& why) const {
    log_->error("keychain: " + what + ": " + why);
}

}  // namespace tirel::platform
