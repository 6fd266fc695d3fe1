#include "platform/sqlite/SqliteStoreFile.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <tuple>
#include <utility>

#include <tirel/platform/foundation/Log.h>
#include "platform/foundation/UtcTime.h"
#include "platform/sqlite/OwnerOnlyFiles.h"
#include "platform/sqlite/SqliteWalFile.h"

namespace tirel::platform {

namespace {

// SQLite's companion files take the database file's mode when it creates them; ones left by
// an earlier run are tightened as well.
constexpr std::array<const char*, 3> kCompanions = {"-wal", "-shm", "-journal"};

std::filesystem::path withSuffix(std::filesystem::path file, const char* suffix) {
    file += suffix;
    return file;
}

bool isRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::filesystem::path SqliteStoreFile::asideName(const std::filesystem::path& file) {
    const UtcTime t = UtcTime::of(std::chrono::system_clock::now());
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, ".damaged-%04d%02d%02dT%02d%02d%02d.%03dZ", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return withSuffix(file, stamp);
}

std::string SqliteStoreFile::ownerOnly(const std::filesystem::path& file) {
    if (auto failure = OwnerOnlyFiles::ensureFolder(file.parent_path())) return *failure;
    if (auto failure = OwnerOnlyFiles::ensureFile(file)) return *failure;
    for (const char* suffix : kCompanions) {
        const auto companion = withSuffix(file, suffix);
        if (isRegularFile(companion))
            if (auto failure = OwnerOnlyFiles::ensureFile(companion)) return *failure;
    }
    return {};
}

SqliteStoreFile::Opened SqliteStoreFile::tryOpen(const std::filesystem::path& file, const char* schema,
                                                 bool afterDamagedLog, bool& damaged, bool& reindexed,
                                                 bool syncLater) {
    damaged = false;
    reindexed = false;
    Opened opened;
    SqliteConnection connection(file, schema, syncLater);
    if (!connection.isOpen()) {
        damaged = connection.lastFailureMeansDamage();
        opened.failure = connection.failure().empty() ? "SQLite gave no reason" : connection.failure();
        return opened;
    }
    // Opening reads only the first page; a damaged page elsewhere would surface at some later
    // read or write, when nothing can be done about it any more. After a damaged log the whole
    // check: a crash while a checkpoint copied pages leaves the file consistent only together
    // with the log, and without it an index may disagree with its table, which REINDEX mends.
    const char* check = afterDamagedLog ? "PRAGMA integrity_check(1)" : "PRAGMA quick_check(1)";
    auto [step, verdict] = checkWith(connection, check);
    if (afterDamagedLog && step == SqliteStatement::Step::Row && verdict != "ok" && connection.execute("REINDEX")) {
        std::tie(step, verdict) = checkWith(connection, check);
        reindexed = verdict == "ok";
    }
    if (verdict != "ok") {
        damaged = step == SqliteStatement::Step::Row || connection.lastFailureMeansDamage();
        opened.failure = step == SqliteStatement::Step::Row ? "the integrity check found: " + verdict
                                                            : connection.lastError();
        return opened;
    }
    if (syncLater && !connection.execute("PRAGMA synchronous=FULL")) {
        opened.failure = connection.failure();
        return opened;
    }
    opened.connection = std::move(connection);
    return opened;
}

std::pair<SqliteStatement::Step, std::string> SqliteStoreFile::checkWith(SqliteConnection& connection,
                                                                        const char* pragma) {
    auto check = connection.prepare(pragma);
    const auto step = check.isValid() ? check.step() : SqliteStatement::Step::Failed;
    return {step, step == SqliteStatement::Step::Row ? check.columnText(0) : std::string()};
}

std::optional<std::string> SqliteStoreFile::keepDamagedLog(const std::filesystem::path& file) {
    const auto wal = withSuffix(file, "-wal");
    const auto damage = SqliteWalFile::damage(wal);
    if (!damage) return std::nullopt;
    std::string what = "the write-ahead log " + wal.string() + " is damaged (" + *damage +
                       "); SQLite reads it up to there, so changes after that which were not yet in the file are lost";
    // Copied, not moved: SQLite still reads what comes before the damage.
    const std::filesystem::path aside = asideName(wal);
    std::error_code error;
    if (std::filesystem::copy_file(wal, aside, error) && !OwnerOnlyFiles::ensureFile(aside))
        what += "; a copy is kept as " + aside.string();
    return what;
}

SqliteStoreFile::Opened SqliteStoreFile::open(const std::filesystem::path& file, const char* schema, Log& log,
                                              std::string_view store, bool settle) {
    Opened opened;
    opened.failure = ownerOnly(file);
    if (!opened.failure.empty()) return opened;
    const std::optional<std::string> logDamage = keepDamagedLog(file);
    bool damaged = false, reindexed = false;
    std::error_code sizeError;
    const bool fresh = !settle && !logDamage && std::filesystem::file_size(file, sizeError) == 0 && !sizeError;
    opened = tryOpen(file, schema, logDamage.has_value(), damaged, reindexed, fresh);
    if (logDamage)
        log.error(std::string(store) + ": " + *logDamage + (reindexed ? "; the file's indexes were rebuilt" : ""));
    // What a crash left in the log goes into the file, and the log (damaged or not) is emptied.
    if (settle && opened.connection.isOpen()) opened.connection.checkpoint();
    if (opened.connection.isOpen() || !damaged) return opened;

    const std::filesystem::path aside = asideName(file);
    std::error_code error;
    std::filesystem::rename(file, aside, error);
    if (error) {
        opened.failure += "; it could not be moved aside: " + error.message();
        return opened;
    }
    for (const char* suffix : kCompanions) {
        const auto companion = withSuffix(file, suffix);
        std::error_code ignored;
        if (isRegularFile(companion)) std::filesystem::rename(companion, withSuffix(aside, suffix), ignored);
    }
    log.error(std::string(store) + ": " + file.string() + " is damaged (" + opened.failure + "); moved aside to " +
              aside.string() + ", starting afresh");
    // The fresh file is made owner-only before SQLite creates it with its own mode.
    opened = Opened();
    opened.failure = ownerOnly(file);
    if (!opened.failure.empty()) return opened;
    return tryOpen(file, schema, false, damaged, reindexed);
}

}  // namespace tirel::platform
