// A gateway reply's command text full of identity updates (each one distinct), read with the
// machine's own stores written at once: SQLite files in a fresh folder, WAL with full
// synchronisation. Against
// bare SQLite storing what the updates leave (the last identifier in the keychain file, the last
// client key in the defaults file), each in its own committed transaction, copied into its file
// (a checkpoint) as the stores do with what they acknowledge.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <tirel/testing/ManualRunLoop.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include "sdk/gateway/GatewayRoute.h"
#include "sdk/gateway/ZobProcessor.h"

#include "bench/support/HostileInput.h"
#include "platform/sqlite/SqliteKeychain.h"
#include "platform/sqlite/SqliteUserDefaults.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "tirel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Distinct updates, "js://update('terminal','<round>T<n>','<round>K<n>');", up to `size` bytes.
std::string updates(size_t size, char round) {
    std::string text;
    for (int i = 0;; ++i) {
        const std::string n = round + std::to_string(i);
        const std::string one = "js://update('terminal','T" + n + "','K" + n + "');";
        if (text.size() + one.size() > size) break;
        text += one;
    }
    return text;
}

void GatewayUpdates(benchmark::State& state) {
    const ScratchFolder folder;
    auto services = tirel::platform::PlatformFactory::hostDefaults(folder.path() / "data", folder.path() / "bundle",
                                                                   std::make_shared<tirel::platform::ManualRunLoop>());
    // Stores that write at once, as the baseline does: the host's own write behind, on threads
    // that a loop of calls would outrun, and the pair would no longer compare the same work.
    // The host's are closed first, so that no file is open twice.
    services.userDefaults.reset();
    services.keychain.reset();
    services.userDefaults =
        std::make_shared<tirel::platform::SqliteUserDefaults>(folder.path() / "data" / "defaults.sqlite", services.log);
    services.keychain =
        std::make_shared<tirel::platform::SqliteKeychain>(folder.path() / "data" / "keychain.sqlite", services.log);
    tirel::platform::Platform::install(std::make_shared<tirel::platform::Platform>(std::move(services)));
    // Two texts in turn, so that every round changes what is stored.
    const std::string texts[2] = {updates(static_cast<size_t>(state.range(0)), 'a'),
                                  updates(static_cast<size_t>(state.range(0)), 'b')};
    {
        const tirel::ZobProcessor processor;
        size_t round = 0;
        for (auto _ : state) benchmark::DoNotOptimize(processor.analyseJSCommand(texts[round++ % 2]));
    }
    tirel::platform::Platform::install(nullptr);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(GatewayUpdates)->Arg(tirel::bench::kSmallInput)->Arg(tirel::bench::kMediumInput)->Unit(benchmark::kMillisecond);

void upsert(sqlite3* db, const char* sql, const std::string& key, const std::string& value) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, value.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
}

sqlite3* openStore(const fs::path& file, const char* schema) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
    return db;
}

void GatewayUpdates_Bare(benchmark::State& state) {
    const ScratchFolder folder;
    sqlite3* keychain =
        openStore(folder.path() / "keychain.db", "CREATE TABLE IF NOT EXISTS k (key TEXT PRIMARY KEY, value TEXT)");
    sqlite3* defaults =
        openStore(folder.path() / "defaults.db", "CREATE TABLE IF NOT EXISTS d (key TEXT PRIMARY KEY, value TEXT)");
    const char* kUpsertKeychain = "INSERT INTO k VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value";
    const char* kUpsertDefaults = "INSERT INTO d VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value";
    size_t round = 0;
    for (auto _ : state) {
        const std::string n = std::to_string(round++ % 2);
        upsert(keychain, kUpsertKeychain, "tid", "T" + n);
        sqlite3_wal_checkpoint_v2(keychain, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        upsert(defaults, kUpsertDefaults, "clientKey", "K" + n);
        sqlite3_wal_checkpoint_v2(defaults, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    sqlite3_close(keychain);
    sqlite3_close(defaults);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(GatewayUpdates_Bare)
    ->Arg(tirel::bench::kSmallInput)
    ->Arg(tirel::bench::kMediumInput)
    ->Unit(benchmark::kMillisecond);

}  // namespace
