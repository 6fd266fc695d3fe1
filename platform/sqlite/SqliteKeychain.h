#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <tirel/platform/foundation/Keychain.h>
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "platform/sqlite/SqliteWriter.h"

namespace tirel::platform {

class Log;

// The keychain in one SQLite file that only its owner may read (file 0600; folders it creates
// 0700). With Writes::atOnce, each write is committed before it returns, and copied from the
// write-ahead log into the file (a checkpoint), so that it survives damage to the log alone.
// With Writes::behind, the keychain is read from a copy in memory loaded at start, and the same
// commits and checkpoints are made in the order of the writes by a writer thread of its own, so
// that the run loop never waits on a disk sync: a write is on disk a moment after the call (one
// commit), a crash of the process before that loses it as a crash just before the call would
// have, a write returns false only when the file is not open or the last write failed (a failed
// write is tried again with the next), and destroying the keychain writes what is still
// queued. written() waits for the writer. Values and keys never reach the log. A
// damaged file is moved aside and a fresh one started (SqliteStoreFile); a file that cannot be
// opened otherwise is reported (its path and the reason only) and the keychain then reads as
// empty and refuses writes. Run-loop thread only.
class SqliteKeychain : public Keychain {
public:
    enum class Writes { atOnce, behind };

    // `log` gets the store's diagnostics (shared; nullptr: standard error).
    SqliteKeychain(std::filesystem::path file, std::shared_ptr<Log> log, Writes writes = Writes::atOnce);
    SqliteKeychain(const SqliteKeychain&) = delete;
    SqliteKeychain& operator=(const SqliteKeychain&) = delete;

    std::optional<std::string> stringForKey(const std::string& key) const override;
    bool setString(const std::string& key, const std::string& value) override;
    // Removing a key that is not there succeeds; false only when the file cannot be written.
    bool removeKey(const std::string& key) override;

    bool isOpen() const { return open_; }
    // Returns once every write made so far has been written (or has failed to be). At once
    // with Writes::atOnce.
    void written();

private:
    // Key -> value to store, or nothing to remove it.
    using Changes = std::map<std::string, std::optional<std::string>>;
    // With `settleAtOpen` false, the log is copied into the file by the writer's first job.
    bool open(bool settleAtOpen);
    bool load();
    bool run(SqliteStatement& statement, const std::string& key, const std::string* value);
    bool change(const std::string& key, std::optional<std::string> value);
    // Writer thread: `key`'s change after those that failed before, in one transaction.
    void writeBehind(const std::string& key, std::optional<std::string> value);
    void settle();
    void report(const std::string& what, const std::string& why) const;

    std::filesystem::path file_;
    std::shared_ptr<Log> log_;
    SqliteConnection database_;
    // stringForKey() is const but steps this statement.
    mutable SqliteStatement select_;
    SqliteStatement upsert_;
    SqliteStatement erase_;
    bool open_ = false;
    mutable std::atomic<bool> failing_ = false;  // the last access failed; it is reported once
    bool settleFailing_ = false;    // the last copy into the file failed; it is reported once
    std::map<std::string, std::string> values_;  // Writes::behind: what the keychain holds
    Changes unwritten_;             // Writes::behind, writer thread: writes that failed, tried again
    std::unique_ptr<SqliteWriter> writer_;  // Writes::behind only; declared last, ends first
};

}  // namespace tirel::platform
