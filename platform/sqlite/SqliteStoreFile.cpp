#include "platform/sqlite/SqliteStoreFile.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <system_error>

#include <tirel/platform/foundation/Log.h>
#include "platform/foundation/UtcTime.h"
#include "platform/sqlite/OwnerOnlyFiles.h"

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
                                                 bool& damaged) {
    damaged = false;
    Opened opened;
    opened.failure = ownerOnly(file);
    if (!opened.failure.empty()) return opened;
    SqliteConnection connection(file, schema);
    if (!connection.isOpen()) {
        damaged = connection.lastFailureMeansDamage();
        opened.failure = connection.failure().empty() ? "SQLite gave no reason" : connection.failure();
        return opened;
    }
    // Opening reads only the first page; a damaged page elsewhere would surface at some later
    // read or write, when nothing can be done about it any more.
    auto check = connection.prepare("PRAGMA quick_check(1)");
    const auto step = check.isValid() ? check.step() : SqliteStatement::Step::Failed;
    const std::string verdict = step == SqliteStatement::Step::Row ? check.columnText(0) : std::string();
    check = SqliteStatement();
    if (verdict != "ok") {
        damaged = step == SqliteStatement::Step::Row || connection.lastFailureMeansDamage();
        opened.failure = step == SqliteStatement::Step::Row ? "the integrity check found: " + verdict
                                                            : connection.lastError();
        return opened;
    }
    opened.connection = std::move(connection);
    return opened;
}

SqliteStoreFile::Opened SqliteStoreFile::open(const std::filesystem::path& file, const char* schema, Log& log,
                                              std::string_view store) {
    bool damaged = false;
    Opened opened = tryOpen(file, schema, damaged);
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
    return tryOpen(file, schema, damaged);
}

}  // namespace tirel::platform
