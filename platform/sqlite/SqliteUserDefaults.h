#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include <tirel/platform/foundation/UserDefaults.h>

namespace tirel::platform {

class Log;

// The user-defaults store in one SQLite file. Every value keeps its kind (text, integer, real,
// boolean, bytes). Reads come from a copy in memory loaded at start; each change is committed
// to the file at once, and a change that could not be written is tried again by the next
// change and by synchronize(), which reports whether everything is on disk. What synchronize()
// acknowledges is also copied from the write-ahead log into the file (a checkpoint), so that
// it survives damage to the log alone.
// The file and its companions are the owner's only (0600), as the keychain's are: they hold the
// open id and the gateway identity. A damaged file is moved aside and a fresh one started
// (SqliteStoreFile). A file that cannot be opened otherwise is reported to the log (never with
// a value) and the store then starts empty and keeps its values in memory only. Run-loop
// thread only.
class SqliteUserDefaults : public UserDefaults {
public:
    // `file` and its missing folders (owner-only) are created. `log` gets the diagnostics (shared;
    // nullptr: standard error).
    SqliteUserDefaults(std::filesystem::path file, std::shared_ptr<Log> log);
    // Writes what is still pending.
    ~SqliteUserDefaults() override;
    SqliteUserDefaults(const SqliteUserDefaults&) = delete;
    SqliteUserDefaults& operator=(const SqliteUserDefaults&) = delete;

    std::optional<Value> objectForKey(const std::string& key) const override;
    void setObject(const std::string& key, const Value& value) override;
    void removeObject(const std::string& key) override;
    bool synchronize() override;

    // Whether the file was opened; when not, values live in memory only.
    bool isPersistent() const { return database_.isOpen(); }

private:
    bool open();
    bool load();
    bool flush();
    bool writePending();
    void report(const std::string& what, const std::string& why);

    std::filesystem::path file_;
    std::shared_ptr<Log> log_;
    SqliteConnection database_;
    SqliteStatement upsert_;
    SqliteStatement erase_;
    std::map<std::string, Value> values_;
    std::set<std::string> pending_;  // keys changed in memory but not yet on disk
    bool failing_ = false;           // the last write failed; it is reported once
    bool unsettled_ = false;         // committed changes not yet copied from the log into the file
    bool settleFailing_ = false;     // the last copy failed; it is reported once
};

}  // namespace tirel::platform
