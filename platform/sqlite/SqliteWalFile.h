#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tirel::platform {

// Reads an SQLite write-ahead log ("<database>-wal") as SQLite's recovery will, before the
// database is opened, to tell whether it is damaged. SQLite itself does not say: it replays the
// log up to the first frame that fails its checks and silently drops the rest.
//
// The stores copy the log into the database after every acknowledged write set and empty it,
// so a log that a crash leaves behind holds at most the write set under way, written from its
// start. Such a log is intact when it is missing or empty, or when every frame checks out,
// except a last one cut short at the end of the file (the crash came while it was written).
// It is damaged when it has a partial or spoiled header, or a whole frame of the current log
// (its salts are the header's) whose checksum fails. Frames with other salts are the remains of
// an earlier log that SQLite had started over; they end the log, as they do for SQLite.
// Stateless; any thread.
class SqliteWalFile {
public:
    // What is wrong with the log, or nothing when it is intact (or cannot be read: opening the
    // database will then say why).
    static std::optional<std::string> damage(const std::filesystem::path& wal);
};

}  // namespace tirel::platform
