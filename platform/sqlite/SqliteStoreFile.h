#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/sqlite/SqliteConnection.h"

namespace tirel::platform {

class Log;

// Opens the SQLite file of a store that keeps a player's data (the user defaults, the
// keychain): its missing folders are made 0700, the file and its companions (-wal, -shm,
// -journal) 0600 whatever the umask, the schema is applied and the file checked
// (PRAGMA quick_check).
// A file that SQLite finds damaged (not a database, or corrupt) is moved aside, renamed to
// "<file>.damaged-<UTC time>" with its companions, so that nothing is lost for a later look,
// and a fresh file is started; that is logged once, at error level, with the reason. Any other
// failure (a folder in the file's place, no permission, a link) leaves the file alone.
// Stateless; any thread.
class SqliteStoreFile {
public:
    struct Opened {
        SqliteConnection connection;  // not open when the store cannot be used
        std::string failure;          // why not; empty when open
    };

    // `store` names the store in the log ("user defaults", "keychain").
    static Opened open(const std::filesystem::path& file, const char* schema, Log& log, std::string_view store);

    // The name a damaged file is moved to: "<file>.damaged-20260131T120000.250Z".
    static std::filesystem::path asideName(const std::filesystem::path& file);

private:
    // Opens and checks; `damaged` tells whether a failure means a damaged file.
    static Opened tryOpen(const std::filesystem::path& file, const char* schema, bool& damaged);
    // Makes the folders and files owner-only; the reason when that fails.
    static std::string ownerOnly(const std::filesystem::path& file);
};

}  // namespace tirel::platform
