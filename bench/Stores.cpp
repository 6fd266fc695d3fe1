// The SQLite stores: a user-defaults write (one committed transaction), a synchronised one
// (committed, then copied from the write-ahead log into the file: a checkpoint) and a read, and
// a keychain write (committed and checkpointed) and read, against bare sqlite3 doing the same
// statements on a file opened the same way (write-ahead log, full synchronisation).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <tirel/platform/foundation/Log.h>
#include "platform/sqlite/SqliteKeychain.h"
#include "platform/sqlite/SqliteUserDefaults.h"
#include <tirel/platform/foundation/Value.h>

namespace {

namespace fs = std::filesystem;

// A folder of its own for each benchmark, removed afterwards.
class Folder {
public:
    explicit Folder(const std::string& name)
        : path_(fs::temp_directory_path() / ("tirel-bench-" + name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    fs::path operator/(const std::string& file) const { return path_ / file; }

private:
    fs::path path_;
};

const std::string kKey = "terminal_id";
const std::string kValue = "T-0123456789abcdef";

// A connection and one prepared statement, as a host using sqlite3 directly would keep them.
class BareStore {
public:
    explicit BareStore(const fs::path& file) {
        check(sqlite3_open(file.c_str(), &db_));
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("CREATE TABLE IF NOT EXISTS store (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
        check(sqlite3_prepare_v2(db_,
                                 "INSERT INTO store (key, value) VALUES (?1, ?2)"
                                 " ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                                 -1, &upsert_, nullptr));
        check(sqlite3_prepare_v2(db_, "SELECT value FROM store WHERE key = ?1", -1, &select_, nullptr));
    }
    ~BareStore() {
        sqlite3_finalize(upsert_);
        sqlite3_finalize(select_);
        sqlite3_close(db_);
    }
    BareStore(const BareStore&) = delete;
    BareStore& operator=(const BareStore&) = delete;

    // One write in a transaction of its own, as both stores commit each change; with
    // `checkpoint`, copied into the file and the log emptied, as an acknowledged write is.
    void write(const std::string& key, const std::string& value, bool explicitTransaction, bool checkpoint) {
        if (explicitTransaction) exec("BEGIN IMMEDIATE");
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(upsert_, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        if (sqlite3_step(upsert_) != SQLITE_DONE) fail("step");
        sqlite3_reset(upsert_);
        sqlite3_clear_bindings(upsert_);
        if (explicitTransaction) exec("COMMIT");
        if (checkpoint) check(sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr));
    }
    std::string read(const std::string& key) {
        sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        std::string value;
        if (sqlite3_step(select_) == SQLITE_ROW)
            value.assign(reinterpret_cast<const char*>(sqlite3_column_text(select_, 0)),
                         static_cast<size_t>(sqlite3_column_bytes(select_, 0)));
        sqlite3_reset(select_);
        sqlite3_clear_bindings(select_);
        return value;
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) fail(sqlite3_errstr(rc));
    }
    void exec(const char* sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "bench: sqlite3: %s\n", what);
        std::abort();
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
};

void UserDefaultsWrite(benchmark::State& state) {
    Folder folder("defaults-write");
    tirel::platform::SqliteUserDefaults defaults(folder / "defaults.sqlite", std::make_shared<tirel::platform::Log>());
    if (!defaults.isPersistent()) state.SkipWithError("the store did not open");
    int64_t n = 0;
    for (auto _ : state) defaults.setObject(kKey, tirel::platform::Value(kValue + std::to_string(n++ & 7)));
}
BENCHMARK(UserDefaultsWrite);

void UserDefaultsWrite_Bare(benchmark::State& state) {
    Folder folder("defaults-write-bare");
    BareStore store(folder / "defaults.sqlite");
    int64_t n = 0;
    for (auto _ : state) store.write(kKey, kValue + std::to_string(n++ & 7), true, false);
}
BENCHMARK(UserDefaultsWrite_Bare);

// A change the store acknowledges: setObject() then synchronize(), as the SDK stores its values.
void UserDefaultsSynchronisedWrite(benchmark::State& state) {
    Folder folder("defaults-sync");
    tirel::platform::SqliteUserDefaults defaults(folder / "defaults.sqlite", std::make_shared<tirel::platform::Log>());
    if (!defaults.isPersistent()) state.SkipWithError("the store did not open");
    int64_t n = 0;
    for (auto _ : state) {
        defaults.setObject(kKey, tirel::platform::Value(kValue + std::to_string(n++ & 7)));
        benchmark::DoNotOptimize(defaults.synchronize());
    }
}
BENCHMARK(UserDefaultsSynchronisedWrite);

void UserDefaultsSynchronisedWrite_Bare(benchmark::State& state) {
    Folder folder("defaults-sync-bare");
    BareStore store(folder / "defaults.sqlite");
    int64_t n = 0;
    for (auto _ : state) store.write(kKey, kValue + std::to_string(n++ & 7), true, true);
}
BENCHMARK(UserDefaultsSynchronisedWrite_Bare);

void UserDefaultsRead(benchmark::State& state) {
    Folder folder("defaults-read");
    tirel::platform::SqliteUserDefaults defaults(folder / "defaults.sqlite", std::make_shared<tirel::platform::Log>());
    defaults.setObject(kKey, tirel::platform::Value(kValue));
    for (auto _ : state) benchmark::DoNotOptimize(defaults.stringForKey(kKey));
}
BENCHMARK(UserDefaultsRead);

void UserDefaultsRead_Bare(benchmark::State& state) {
    Folder folder("defaults-read-bare");
    BareStore store(folder / "defaults.sqlite");
    store.write(kKey, kValue, true, false);
    for (auto _ : state) benchmark::DoNotOptimize(store.read(kKey));
}
BENCHMARK(UserDefaultsRead_Bare);

void KeychainWrite(benchmark::State& state) {
    Folder folder("keychain-write");
    tirel::platform::SqliteKeychain keychain(folder / "keychain.sqlite", std::make_shared<tirel::platform::Log>());
    if (!keychain.isOpen()) state.SkipWithError("the store did not open");
    int64_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(keychain.setString(kKey, kValue + std::to_string(n++ & 7)));
}
BENCHMARK(KeychainWrite);

void KeychainWrite_Bare(benchmark::State& state) {
    Folder folder("keychain-write-bare");
    BareStore store(folder / "keychain.sqlite");
    int64_t n = 0;
    for (auto _ : state) store.write(kKey, kValue + std::to_string(n++ & 7), false, true);
}
BENCHMARK(KeychainWrite_Bare);

void KeychainRead(benchmark::State& state) {
    Folder folder("keychain-read");
    tirel::platform::SqliteKeychain keychain(folder / "keychain.sqlite", std::make_shared<tirel::platform::Log>());
    keychain.setString(kKey, kValue);
    for (auto _ : state) benchmark::DoNotOptimize(keychain.stringForKey(kKey));
}
BENCHMARK(KeychainRead);

void KeychainRead_Bare(benchmark::State& state) {
    Folder folder("keychain-read-bare");
    BareStore store(folder / "keychain.sqlite");
    store.write(kKey, kValue, false, false);
    for (auto _ : state) benchmark::DoNotOptimize(store.read(kKey));
}
BENCHMARK(KeychainRead_Bare);

}  // namespace
