// The SQLite stores: a user-defaults write (one committed transaction), a synchronised one
// (committed, then copied from the write-ahead log into the file: a checkpoint) and a read, and
// a keychain write (committed and checkpointed) and read, against bare sqlite3 doing the same
// statements on a file opened the same way (write-ahead log, full synchronisation). And opening
// the host's two stores as the host platform does, in a fresh folder (`/0`) and on files that hold
// some values (`/1`), against bare sqlite3 opening the same two files the same way and reading
// their values.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <tirel/platform/foundation/Log.h>
#include "platform/sqlite/OwnerOnlyFiles.h"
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

// Opening the host's stores: what the run loop waits for when the host platform is made
// (PlatformFactory::hostDefaults): the folder made owner-only, then the user defaults and the
// keychain opened, checked and loaded, each with its writer thread started. The stores' closing
// (their writers' first checkpoint and their ends) runs with the clock stopped.
struct HostStores {
    explicit HostStores(const fs::path& folder)
        : folderProblem(tirel::platform::OwnerOnlyFiles::ensureFolder(folder)),
          defaults(folder / "defaults.sqlite", log, tirel::platform::SqliteUserDefaults::Writes::behind),
          keychain(folder / "keychain.sqlite", log, tirel::platform::SqliteKeychain::Writes::behind) {}
    bool isOpen() const { return !folderProblem && defaults.isPersistent() && keychain.isOpen(); }

    std::shared_ptr<tirel::platform::Log> log = std::make_shared<tirel::platform::Log>();
    std::optional<std::string> folderProblem;
    tirel::platform::SqliteUserDefaults defaults;
    tirel::platform::SqliteKeychain keychain;
};

// Some values, as a game's first sessions leave them: a few in the keychain, more in the defaults.
constexpr int kKeychainValues = 6;
constexpr int kDefaultsValues = 24;

// The bare library's side: each file opened, set up and given its table as the stores do, and
// its values read. The connection is closed by its owner (with the clock stopped: closing the
// last connection copies the log into the file, which the stores leave to their writers).
struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

Database bareOpen(const fs::path& file, const char* schema, const char* selectAll, int64_t& rows) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Database db(raw);
    if (rc != SQLITE_OK || sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(raw, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(raw, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bench: sqlite3: %s\n", raw ? sqlite3_errmsg(raw) : "no handle");
        std::abort();
    }
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(raw, selectAll, -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(select, 0));
        benchmark::DoNotOptimize(sqlite3_column_text(select, 1));
        ++rows;
    }
    sqlite3_finalize(select);
    return db;
}

constexpr const char* kDefaultsSchema =
    "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value)";
constexpr const char* kKeychainSchema =
    "CREATE TABLE IF NOT EXISTS keychain (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)";

// Files that hold values, left by the host's own stores.
void fill(const fs::path& folder) {
    HostStores stores(folder);
    for (int i = 0; i < kDefaultsValues; ++i)
        stores.defaults.setObject("key" + std::to_string(i), tirel::platform::Value(kValue + std::to_string(i)));
    stores.defaults.synchronize();
    for (int i = 0; i < kKeychainValues; ++i) stores.keychain.setString("key" + std::to_string(i), kValue);
}

void StoresOpen(benchmark::State& state) {
    const bool existing = state.range(0) != 0;
    Folder base(existing ? "open-existing" : "open-fresh");
    const fs::path folder = base / "data";
    if (existing) fill(folder);
    for (auto _ : state) {
        state.PauseTiming();
        if (!existing) fs::remove_all(folder);
        state.ResumeTiming();
        auto stores = std::make_unique<HostStores>(folder);
        state.PauseTiming();
        if (!stores->isOpen()) state.SkipWithError("the stores did not open");
        stores.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(StoresOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void StoresOpen_Bare(benchmark::State& state) {
    const bool existing = state.range(0) != 0;
    Folder base(existing ? "open-existing-bare" : "open-fresh-bare");
    const fs::path folder = base / "data";
    if (existing) fill(folder);
    int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!existing) fs::remove_all(folder);
        state.ResumeTiming();
        fs::create_directories(folder);
        Database defaults = bareOpen(folder / "defaults.sqlite", kDefaultsSchema, "SELECT key, value FROM defaults", rows);
        Database keychain = bareOpen(folder / "keychain.sqlite", kKeychainSchema, "SELECT key, value FROM keychain", rows);
        state.PauseTiming();
        defaults.reset();
        keychain.reset();
        state.ResumeTiming();
    }
    if (existing && rows != state.iterations() * (kDefaultsValues + kKeychainValues))
        state.SkipWithError("the values were not read");
}
BENCHMARK(StoresOpen_Bare)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
