#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <tirel/platform/foundation/Keychain.h>
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

namespace tirel::platform {

class Log;

// The keychain in one SQLite file that only its owner may read (file 0600; folders it creates
// 0700). Each write is committed before it returns, and copied from the write-ahead log into
// the file (a checkpoint), so that it survives damage to the log alone. Values and keys never reach the log. A
// damaged file is moved aside and a fresh one started (SqliteStoreFile); a file that cannot be
// opened otherwise is reported (its path and the reason only) and the keychain then reads as
// empty and refuses writes. Run-loop thread only.
class SqliteKeychain : public Keychain {
public:
    // `log` gets the store's diagnostics (shared; nullptr: standard error).
    SqliteKeychain(std::filesystem::path file, std::shared_ptr<Log> log);
    SqliteKeychain(const SqliteKeychain&) = delete;
    SqliteKeychain& operator=(const SqliteKeychain&) = delete;

    std::optional<std::string> stringForKey(const std::string& key) const override;
    bool setString(const std::string& key, const std::string& value) override;
    // Removing a key that is not there succeeds; false only when the file cannot be written.
    bool removeKey(const std::string& key) override;

    bool isOpen() const { return database_.isOpen(); }

private:
    bool open();
    bool run(SqliteStatement& statement, const std::string& key, const std::string* value);
    void report(const std::string& what, const std::string& why) const;

    std::filesystem::path file_;
    std::shared_ptr<Log> log_;
    SqliteConnection database_;
    // stringForKey() is const but steps this statement.
    mutable SqliteStatement select_;
    SqliteStatement upsert_;
    SqliteStatement erase_;
    mutable bool failing_ = false;  // the last access failed; it is reported once
    bool settleFailing_ = false;    // the last copy into the file failed; it is reported once
};

}  // namespace tirel::platform
