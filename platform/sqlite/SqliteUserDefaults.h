#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "platform/sqlite/SqliteWriter.h"
#include <tirel/platform/foundation/UserDefaults.h>

namespace tirel::platform {

class Log;

// The user-defaults store in one SQLite file. Every value keeps its kind (text, integer, real,
// boolean, bytes). Reads come from a copy in memory loaded at start. How changes reach the file
// is chosen at construction:
// - Writes::atOnce: each change is committed to the file before the call returns, and a change
//   that could not be written is tried again by the next change and by synchronize(), which
//   reports whether everything is on disk. What synchronize() acknowledges is also copied from
//   the write-ahead log into the file (a checkpoint), so that it survives damage to the log
//   alone.
// - Writes::behind: the same commits and checkpoints, in the same order, made by a writer thread
//   of the store's own, so that the run loop never waits on a disk sync. A change is then on
//   disk a moment after the call (the time of one commit), and survives the process from then
//   on; a crash of the process before that loses it, as a crash just before the call would have.
//   synchronize() asks for the checkpoint and returns false only when the last write failed.
//   Changes are written in the order made, the last one of a key winning; destroying the store
//   writes what is still queued. written() waits for the writer.
// The file and its companions are the owner's only (0600), as the keychain's are: they hold the
// open id and the gateway identity. A damaged file is moved aside and a fresh one started
// (SqliteStoreFile). A file that cannot be opened otherwise is reported to the log (never with
// a value) and the store then starts empty and keeps its values in memory only. Run-loop
// thread only.
class SqliteUserDefaults : public UserDefaults {
public:
    enum class Writes { atOnce, behind };

    // `file` and its missing folders (owner-only) are created. `log` gets the diagnostics (shared;
    // nullptr: standard error).
    SqliteUserDefaults(std::filesystem::path file, std::shared_ptr<Log> log, Writes writes = Writes::atOnce);
    // Writes what is still pending.
    ~SqliteUserDefaults() override;
    SqliteUserDefaults(const SqliteUserDefaults&) = delete;
    SqliteUserDefaults& operator=(const SqliteUserDefaults&) = delete;

    std::optional<Value> objectForKey(const std::string& key) const override;
    void setObject(const std::string& key, const Value& value) override;
    void removeObject(const std::string& key) override;
    bool synchronize() override;

    // Whether the file was opened; when not, values live in memory only.
    bool isPersistent() const { return persistent_; }
    // Returns once every change made so far has been written (or has failed to be), and
    // everything synchronize() asked for is copied into the file. At once with Writes::atOnce.
    void written();

private:
    // Key -> value to store, or nothing to remove it.
    using Changes = std::map<std::string, std::optional<Value>>;
    // With `settleAtOpen` false, the log is copied into the file by the writer's first job.
    bool open(bool settleAtOpen);
    bool load();
    bool flush();
    Changes pendingChanges() const;
    // Commits `changes` in one transaction; on failure rolls back, reports once and returns false.
    bool commit(const Changes& changes);
    // Copies the log into the file after a commit, reporting a failure once.
    void settle();
    // Writer thread: `changes` after those that failed before.
    void writeBehind(Changes changes);
    void report(const std::string& what, const std::string& why);

    std::filesystem::path file_;
    std::shared_ptr<Log> log_;
    SqliteConnection database_;
    SqliteStatement upsert_;
    SqliteStatement erase_;
    std::map<std::string, Value> values_;
    std::set<std::string> pending_;  // keys changed in memory but not yet written (or handed over)
    bool persistent_ = false;
    std::atomic<bool> failing_ = false;  // the last write failed; it is reported once
    // Where the database is used: with Writes::behind, the writer thread's only, after open.
    bool unsettled_ = false;         // committed changes not yet copied from the log into the file
    bool settleFailing_ = false;     // the last copy failed; it is reported once
    Changes unwritten_;              // Writes::behind: changes whose commit failed, tried again
    std::unique_ptr<SqliteWriter> writer_;  // Writes::behind only
};

}  // namespace tirel::platform
