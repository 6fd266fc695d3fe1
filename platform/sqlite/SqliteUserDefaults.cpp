/*
 * Serves reads from a map in memory and writes each change through to an SQLite table, one
 * transaction per batch. A change updates the map and marks its key; flush() then pairs marked
 * keys with their current values and commits them, or hands the batch to the writer thread. Once
 * that thread exists, the database, its statements and the retry state are used only by jobs
 * posted to it, while the map and the marked keys stay with the caller. The atomic failure flag is
 * what both sides share.
 */
#include "platform/sqlite/SqliteUserDefaults.h"

#include <limits>

#include <tirel/platform/foundation/Log.h>
#include "platform/foundation/MemoryUserDefaults.h"
#include "platform/sqlite/SqliteStoreFile.h"

namespace tirel::platform {

namespace {

// The value column has no declared type, so SQLite keeps each value in the class it was bound
// with, and readValue() can check that class against the kind.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS defaults ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " kind TEXT NOT NULL,"  // text, integer, real, boolean, bytes
    " value)";
constexpr const char* kSelectAll = "SELECT key, kind, value FROM defaults";
// commit() binds parameter 1 for this statement and for the erase alike; bindValue() fills 2 and
// 3.
constexpr const char* kUpsert =
    "INSERT INTO defaults (key, kind, value) VALUES (?1, ?2, ?3)"
    " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
constexpr const char* kErase = "DELETE FROM defaults WHERE key = ?1";

using Type = SqliteStatement::Type;

// The value of the current row's column 2 as the kind named in column 1, or nothing when the
// row does not hold that kind.
std::optional<Value> readValue(const SqliteStatement& row) {
    const std::string kind = row.columnText(1);
    const Type type = row.columnType(2);
    if (kind == "text" && type == Type::Text) return Value(row.columnText(2));
    if (kind == "integer" && type == Type::Integer) return Value(row.columnInteger(2));
    // Any integer but 0 reads as true, though bindValue() writes only 1 or 0.
    if (kind == "boolean" && type == Type::Integer) return Value(row.columnInteger(2) != 0);
    if (kind == "bytes" && type == Type::Bytes) return Value(row.columnBytes(2));
    if (kind == "real" && type == Type::Real) return Value(row.columnReal(2));
    // An integer under this kind is widened, so a stored 3 reads as 3.0 and is not counted as
    // unreadable.
    if (kind == "real" && type == Type::Integer) return Value(static_cast<double>(row.columnInteger(2)));
    // SQLite stores a NaN as NULL.
    if (kind == "real" && type == Type::Null) return Value(std::numeric_limits<double>::quiet_NaN());
    return std::nullopt;
}

bool bindValue(SqliteStatement& statement, const Value& value) {
    if (const auto* text = value.text()) return statement.bindText(2, "text") && statement.bindText(3, *text);
    if (const auto* integer = value.integer())
        return statement.bindText(2, "integer") && statement.bindInteger(3, *integer);
    if (const auto* real = value.real()) return statement.bindText(2, "real") && statement.bindReal(3, *real);
    if (const auto* boolean = value.boolean())
        return statement.bindText(2, "boolean") && statement.bindInteger(3, *boolean ? 1 : 0);
    if (const auto* bytes = value.bytes()) return statement.bindText(2, "bytes") && statement.bindBytes(3, *bytes);
    return false;
}

}  // namespace

SqliteUserDefaults::SqliteUserDefaults(std::filesystem::path file, std::shared_ptr<Log> log, Writes writes)
    : file_(std::move(file)), log_(log ? std::move(log) : std::make_shared<Log>()) {
    persistent_ = open(writes == Writes::atOnce);
    // load() may have failed halfway, so the map is emptied too. The statements go before the
    // connection because they must not outlive it.
    if (!persistent_) {
        upsert_ = SqliteStatement();
        erase_ = SqliteStatement();
        database_.close();
        values_.clear();
        return;
    }
    if (writes == Writes::atOnce) return;
    // Started only after open() has finished with the database on this thread, so the two never
    // use it at once.
    writer_ = std::make_unique<SqliteWriter>();
    // What a crash left in the log goes into the file before anything new is written.
    writer_->post([this] { database_.checkpoint(); });
}

// The writer, destroyed first (declared last), writes what was handed over, and tries once
// more what failed to be written.
SqliteUserDefaults::~SqliteUserDefaults() {
    if (!writer_) {
        flush();
        return;
    }
    // The retry state belongs to the writer thread, so it is looked at in a job. An empty batch
    // adds nothing and just commits what had failed.
    writer_->post([this] {
        if (!unwritten_.empty()) writeBehind({});
    });
}

bool SqliteUserDefaults::open(bool settleAtOpen) {
    auto opened = SqliteStoreFile::open(file_, kSchema, *log_, "user defaults", settleAtOpen);
    if (!opened.connection.isOpen()) {
        report("cannot open " + file_.string(), opened.failure);
        return false;
    }
    database_ = std::move(opened.connection);
    upsert_ = database_.prepare(kUpsert);
    erase_ = database_.prepare(kErase);
    if (!upsert_.isValid() || !erase_.isValid() || !load()) {
        report("cannot read " + file_.string(), database_.lastError());
        return false;
    }
    return true;
}

bool SqliteUserDefaults::load() {
    auto select = database_.prepare(kSelectAll);
    if (!select.isValid()) return false;
    size_t unreadable = 0;
    for (;;) {
        auto step = select.step();
        if (step == SqliteStatement::Step::Done) break;
        if (step == SqliteStatement::Step::Failed) return false;
        // A row whose kind and stored class disagree is skipped and counted; it stays in the table
        // until its key is set or removed.
        if (auto value = readValue(select))
            values_[select.columnText(0)] = std::move(*value);
        else
            ++unreadable;
    }
    if (unreadable > 0)
        log_->write("user defaults: skipped " + std::to_string(unreadable) + " unreadable entries in " +
                    file_.string());
    return true;
}

std::optional<Value> SqliteUserDefaults::objectForKey(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void SqliteUserDefaults::setObject(const std::string& key, const Value& value) {
    // A value that cannot be stored removes the key, so the previous value does not linger.
    if (!MemoryUserDefaults::isStorable(value)) {
        removeObject(key);
        return;
    }
    values_[key] = value;
    pending_.insert(key);
    flush();
}

void SqliteUserDefaults::removeObject(const std::string& key) {
    values_.erase(key);
    // Marked even when the map lacks the key: the table may still hold a row that load() skipped,
    // and deleting an absent row does no harm.
    pending_.insert(key);
    flush();
}

// Each change is committed at once (durable in the write-ahead log); what synchronize()
// acknowledges is also copied into the file itself, so that damage to the log alone cannot
// take it back.
bool SqliteUserDefaults::synchronize() {
    if (writer_) {
        // The changes are handed over as they are made; the settling also tries again what
        // failed to be written.
        writer_->post([this] { settle(); });
        // Tells how the latest finished write went; the job just posted may not have run yet.
        return !failing_;
    }
    // A failed checkpoint does not change the result, since the changes are already committed to
    // the log.
    if (!flush()) return false;
    settle();
    return true;
}

void SqliteUserDefaults::written() {
    if (writer_) writer_->drain();
}

SqliteUserDefaults::Changes SqliteUserDefaults::pendingChanges() const {
    Changes changes;
    for (const auto& key : pending_) {
        auto it = values_.find(key);
        changes.emplace(key, it == values_.end() ? std::nullopt : std::optional<Value>(it->second));
    }
    return changes;
}

bool SqliteUserDefaults::flush() {
    if (!persistent_) return false;
    // Without a writer, keys stay marked until their commit succeeds, so no marked keys means all
    // is written. With one, they are unmarked at handover and only the flag tells of a failure.
    if (pending_.empty()) return !failing_ || !writer_;
    Changes changes = pendingChanges();
    if (writer_) {
        pending_.clear();
        writer_->post([this, changes = std::move(changes)]() mutable { writeBehind(std::move(changes)); });
        return !failing_;
    }
    if (!commit(changes)) return false;
    pending_.clear();
    return true;
}

void SqliteUserDefaults::writeBehind(Changes changes) {
    // Newer values replace failed ones key by key: with a=1 left over and a=2, b=3 arriving, a=2
    // and b=3 are committed together.
    for (auto& [key, value] : changes) unwritten_[key] = std::move(value);
    if (commit(unwritten_)) unwritten_.clear();
}

// All changes in one transaction: either every one reaches the file or none does.
bool SqliteUserDefaults::commit(const Changes& changes) {
    // Any early return leaves the transaction open for the rollback below. The scope resets each
    // statement before the next change, and before COMMIT or ROLLBACK.
    const auto write = [&] {
        if (!database_.execute("BEGIN IMMEDIATE")) return false;
        for (const auto& [key, value] : changes) {
            SqliteStatement& statement = value ? upsert_ : erase_;
            SqliteStatement::Scope scope(statement);
            if (!statement.bindText(1, key)) return false;
            if (value && !bindValue(statement, *value)) return false;
            if (statement.step() != SqliteStatement::Step::Done) return false;
        }
        return database_.execute("COMMIT");
    };
    if (write()) {
        unsettled_ = true;
        if (failing_) log_->write("user defaults: writing to " + file_.string() + " works again");
        failing_ = false;
        return true;
    }
    // Read before the rollback, which is itself a database call and could replace the error.
    const std::string why = database_.lastError();
    database_.execute("ROLLBACK");
    if (!failing_) report("cannot write to " + file_.string(), why);
    failing_ = true;
    return false;
}

void SqliteUserDefaults::settle() {
    // Retried before the checkpoint, so that changes which now succeed are copied into the file by
    // the same call.
    if (!unwritten_.empty()) writeBehind({});
    if (!unsettled_) return;
    if (database_.checkpoint()) {
        unsettled_ = false;
        settleFailing_ = false;
    } else if (!settleFailing_) {
        settleFailing_ = true;
        log_->warning("user defaults: cannot copy the write-ahead log into " + file_.string() + " (" +
                      database_.failure() + "); the changes are safe in the log");
    }
}

void SqliteUserDefaults::report(const std::string& what, const std::string& why) {
    log_->error("user defaults: " + what + ": " + why);
}

}  // namespace tirel::platform
