// The SQLite stores across a crash: a child process writes the user defaults and the keychain
// and reports every write the store acknowledged (synchronize() true, setString() true) down a
// pipe, until it is killed with SIGKILL at a random moment. The stores are then reopened: every
// acknowledged value (or a later one of the same key) is there and both files pass SQLite's
// integrity check. Rounds reuse the same files, so each also opens a store left by a crash.
// Once more with each write-ahead log damaged after the crash: nothing acknowledged is lost
// then either, and each store says so in one error line; without damage it says nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <tirel/platform/foundation/Log.h>
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteKeychain.h"
#include "platform/sqlite/SqliteStatement.h"
#include "platform/sqlite/SqliteUserDefaults.h"
#include <tirel/platform/foundation/Value.h>
#include "tests/support/TempFolder.h"

namespace {

using tirel::platform::Log;
using tirel::platform::SqliteKeychain;
using tirel::platform::SqliteUserDefaults;
using tirel::platform::Value;

constexpr int kRounds = 12;
constexpr int kKeys = 16;              // keys are written over and over, so updates are tested too
constexpr int64_t kWritesPerRound = 100000;  // bound for a child that is never killed
constexpr int kMaxDelayMs = 60;

// One acknowledgement down the pipe: which store, which write.
struct Ack {
    char store;  // 'd' user defaults, 'k' keychain
    int64_t serial;
};

std::string keyOf(int64_t serial) { return "key" + std::to_string(serial % kKeys); }
std::string valueOf(int64_t serial) { return "value-" + std::to_string(serial); }

// The child: writes until killed, acknowledging each write that the store confirmed.
[[noreturn]] void writeUntilKilled(const std::filesystem::path& folder, int64_t firstSerial, int pipe) {
    auto quiet = std::make_shared<Log>([](std::string_view) {});
    SqliteUserDefaults defaults(folder / "defaults.sqlite", quiet);
    SqliteKeychain keychain(folder / "keychain.sqlite", quiet);
    for (int64_t serial = firstSerial; serial < firstSerial + kWritesPerRound; ++serial) {
        const bool toDefaults = serial % 2 == 0;
        bool acknowledged = false;
        if (toDefaults) {
            defaults.setObject(keyOf(serial), Value(valueOf(serial)));
            acknowledged = defaults.synchronize();
        } else {
            acknowledged = keychain.setString(keyOf(serial), valueOf(serial));
        }
        if (acknowledged) {
            const Ack ack{toDefaults ? 'd' : 'k', serial};
            if (write(pipe, &ack, sizeof ack) != static_cast<ssize_t>(sizeof ack)) _exit(3);
        }
    }
    _exit(0);
}

int64_t serialOf(const std::optional<std::string>& value) {
    if (!value || value->rfind("value-", 0) != 0) return -1;
    return std::stoll(value->substr(6));
}

std::string integrityOf(const std::filesystem::path& file) {
    tirel::platform::SqliteConnection connection(file);
    if (!connection.isOpen()) return "not opened: " + connection.failure();
    auto check = connection.prepare("PRAGMA integrity_check");
    if (!check.isValid() || check.step() != tirel::platform::SqliteStatement::Step::Row) return "no answer";
    return check.columnText(0);
}

// Spoils the write-ahead log a crash left: a page of its first frame when it holds one, else
// its header (an emptied log gets one of garbage).
void damageLog(const std::filesystem::path& wal) {
    constexpr size_t kFirstPage = 32 + 24;
    std::string content;
    if (FILE* in = std::fopen(wal.c_str(), "rb")) {
        char buffer[65536];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) content.append(buffer, got);
        std::fclose(in);
    }
    if (content.size() >= kFirstPage + 4096) {
        for (size_t i = kFirstPage + 100; i < kFirstPage + 200; ++i) content[i] = static_cast<char>(content[i] ^ 0x5A);
    } else {
        content.assign(4096, 'x');
    }
    FILE* out = std::fopen(wal.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(content.data(), 1, content.size(), out);
    std::fclose(out);
}

void killAndReopenInRounds(bool damageLogs) {
    tirel::testing::TempFolder folder("tirel-durability");
    ASSERT_FALSE(folder.path().empty());
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, kMaxDelayMs);

    // The last acknowledged serial of each key, per store, over all rounds.
    std::map<std::string, int64_t> ackedDefaults, ackedKeychain;
    int64_t acks = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const int64_t firstSerial = int64_t(round) * kWritesPerRound;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            writeUntilKilled(folder.path(), firstSerial, fds[1]);
        }
        close(fds[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        Ack ack{};
        while (read(fds[0], &ack, sizeof ack) == static_cast<ssize_t>(sizeof ack)) {
            (ack.store == 'd' ? ackedDefaults : ackedKeychain)[keyOf(ack.serial)] = ack.serial;
            ++acks;
        }
        close(fds[0]);

        std::vector<std::string> errors;
        auto log = std::make_shared<Log>(Log::EntrySink([&errors](const Log::Entry& entry) {
            if (entry.level == Log::Level::Error) errors.push_back(entry.message);
        }));
        // Any other error line, a damaged file moved aside above all, fails the round; the files
        // are checked once the stores have read the logs (a connection of the check's own would
        // empty them first).
        size_t damaged = 0;
        for (const char* file : {"defaults.sqlite", "keychain.sqlite"}) {
            if (damageLogs && std::filesystem::exists(folder.path() / file)) {
                damageLog(folder.path() / (std::string(file) + "-wal"));
                ++damaged;
            }
        }
        // Written after the last acknowledgement may be there too, never anything older.
        SqliteUserDefaults defaults(folder.path() / "defaults.sqlite", log);
        SqliteKeychain keychain(folder.path() / "keychain.sqlite", log);
        ASSERT_TRUE(defaults.isPersistent());
        ASSERT_TRUE(keychain.isOpen());
        for (const auto& [key, serial] : ackedDefaults) {
            EXPECT_GE(serialOf(defaults.stringForKey(key)), serial) << "user defaults " << key;
        }
        for (const auto& [key, serial] : ackedKeychain) {
            EXPECT_GE(serialOf(keychain.stringForKey(key)), serial) << "keychain " << key;
        }
        ASSERT_EQ(errors.size(), damaged) << (errors.empty() ? "" : errors.front());
        for (const auto& line : errors) EXPECT_NE(line.find("-wal is damaged"), std::string::npos) << line;
        for (const char* file : {"defaults.sqlite", "keychain.sqlite"}) {
            EXPECT_EQ(integrityOf(folder.path() / file), "ok") << file;
        }
    }
    // Kills at random moments must have let writes through, or nothing was tested.
    EXPECT_GT(acks, 0);
}

TEST(StoreDurability, EveryAcknowledgedWriteSurvivesSigkill) { killAndReopenInRounds(false); }

TEST(StoreDurability, EveryAcknowledgedWriteSurvivesADamagedWriteAheadLog) { killAndReopenInRounds(true); }

}  // namespace
