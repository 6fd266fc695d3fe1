#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
// A damaged write-ahead log ("<file>-wal", SqliteWalFile) is logged once, at error level, and
// copied to "<file>-wal.damaged-<UTC time>"; SQLite uses what comes before the damage. The file
// is then checked wholly: a crash while a checkpoint copied pages leaves it consistent only
// together with the log, and an index that disagrees with its table is rebuilt then (said in
// the same line); anything worse makes a damaged file as above. Once open, whatever the log
// holds is copied into the file and the log emptied (a checkpoint), as the stores do after each
// acknowledged write set, so that damage to the log alone costs no acknowledged value, short of
// the damage that such a crash in the middle of a checkpoint makes unrecoverable.
// Stateless; any thread.
class SqliteStoreFile {
public:
    struct Opened {
        SqliteConnection connection;  // not open when the store cannot be used
        std::string failure;          // why not; empty when open
    };

    // `store` names the store in the log ("user defaults", "keychain"). With `settle` false
    // the checkpoint after opening is left to the caller, who makes it before any write (a
    // store written behind makes it on its writer thread); a file that holds nothing yet is
    // then also made without waiting on the disk, which that checkpoint does.
    static Opened open(const std::filesystem::path& file, const char* schema, Log& log, std::string_view store,
                       bool settle = true);

    // The name a damaged file is moved to: "<file>.damaged-20260131T120000.250Z".
    static std::filesystem::path asideName(const std::filesystem::path& file);

private:
    // Opens and checks a file the caller made owner-only (wholly after a damaged log, mending
    // indexes that disagree with their tables: `reindexed`); `damaged` tells whether a failure
    // means a damaged file.
    static Opened tryOpen(const std::filesystem::path& file, const char* schema, bool afterDamagedLog, bool& damaged,
                          bool& reindexed, bool syncLater = false);
    // The step and the first row of an integrity check.
    static std::pair<SqliteStatement::Step, std::string> checkWith(SqliteConnection& connection, const char* pragma);
    // Makes the folders and files owner-only; the reason when that fails.
    static std::string ownerOnly(const std::filesystem::path& file);
    // What is wrong with the file's write-ahead log, when it is damaged; a copy is then kept.
    static std::optional<std::string> keepDamagedLog(const std::filesystem::path& file);
};

}  // namespace tirel::platform
