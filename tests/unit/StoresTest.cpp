// The user-defaults and keychain stores: both implementations through the same cases, then what
// only the SQLite files do (durability across SIGKILL, owner-only files, unusable files).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <tirel/platform/foundation/Log.h>
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/MemoryUserDefaults.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteKeychain.h"
#include "platform/sqlite/SqliteUserDefaults.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using tirel::platform::Keychain;
using tirel::platform::Log;
using tirel::platform::MemoryKeychain;
using tirel::platform::MemoryUserDefaults;
using tirel::platform::SqliteConnection;
using tirel::platform::SqliteKeychain;
using tirel::platform::SqliteStatement;
using tirel::platform::SqliteUserDefaults;
using tirel::platform::UserDefaults;
using tirel::platform::Value;
using tirel::testing::TempFolder;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Gathers what a store logs. The sink holds its own shared pointers to both vectors, so entries
// can still be added by whoever keeps the log after this struct is gone. `lines` and `levels` are
// declared before `log` because the sink captures them. Each entry is pushed onto both, so the
// same index in each belongs to one message.
struct CapturedLog {
    std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::vector<Log::Level>> levels = std::make_shared<std::vector<Log::Level>>();
    std::shared_ptr<Log> log = std::make_shared<Log>(Log::EntrySink([lines = lines, levels = levels](const Log::Entry& e) {
        lines->push_back(e.message);
        levels->push_back(e.level);
    }));

    // Both vectors are emptied together to keep them in step: tests read `lines->front()` and
    // `levels->front()` as the text and level of one entry.
    void clear() {
        lines->clear();
        levels->clear();
    }

    // Looks for `text` as a substring of any single line. Tests use it both ways: to require the
    // path of a file in the log, and to require that a stored value is absent from it.
    bool mentions(const std::string& text) const {
        for (const auto& line : *lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// Reads in binary so that stores, logs and copies compare byte for byte. A file that cannot be
// opened reads as an empty string.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream closes on return, so the content has left its buffer
// before a store opens the file.
void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    // A failed stat gives 0xFFFF, which no real mode can equal since the mask below allows at most
    // 07777. A missing file thus fails a mode check instead of passing by accident.
    if (stat(path.c_str(), &info) != 0) return 0xFFFF;
    return info.st_mode & 07777;
}

// Ends a forked child at once: by SIGKILL when `succeeded`, so that no destructor and no exit
// handler gets a chance to write anything; with exit status 3 otherwise.
[[noreturn]] void dieNow(bool succeeded) {
    if (succeeded) kill(getpid(), SIGKILL);
    // `_exit` rather than `exit`: the child holds a copy of the parent's memory, and must not run
    // the parent's exit handlers or flush its buffers a second time.
    _exit(3);
}

// Runs `child` in a forked process, which ends by calling dieNow(). True when it died of SIGKILL.
bool diesOfSigkill(const std::function<void()>& child) {
    // The child gets a copy of the test's memory, so a failure recorded there never reaches the
    // parent. The way the process ends is the only result that comes back: SIGKILL for success,
    // anything else for failure.
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        child();
        // Reached only when `child` returned without calling dieNow(). The status differs from
        // dieNow's 3, and as a normal exit it makes the function return false.
        _exit(4);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Sets the umask for a scope and puts the former one back, even when an ASSERT leaves the test
// early. The umask belongs to the whole process, so without this one case would change the modes
// of files made by later tests. Copying is deleted because a second destructor would restore it
// again at the wrong time.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

// Ways a store file can be unusable. `prepare` lays the trap and returns the file to open.
struct UnusableFile {
    const char* name;
    std::function<fs::path(const fs::path& folder)> prepare;
    std::string untouched;  // the file's content, which must survive the attempt
};

// In the first case a folder stands where the database file should be; in the second a parent of
// the path is a plain file, so neither the folder nor the file in it can be made. Neither trap
// relies on permission bits, which would not stop a test run as root.
std::vector<UnusableFile> unusableFiles() {
    return {
        {"a folder in its place",
         [](const fs::path& folder) {
             fs::create_directory(folder / "store.db");
             return folder / "store.db";
         },
         ""},
        {"its folder is a file",
         [](const fs::path& folder) {
             writeFile(folder / "plain", "plain");
             return folder / "plain" / "store.db";
         },
         ""},
    };
}

// ---------------------------------------------------------------------------------------------
// One store interface, run against each of its implementations.

template <typename Store>
struct Implementation {
    // One store under test. `open` is called again by reopen(), so it must be able to open the
    // same file repeatedly; the memory implementations ignore both arguments. `persistent` says
    // whether a reopened store should find its former values.
    const char* name;
    bool persistent;
    std::function<std::unique_ptr<Store>(const fs::path& file, std::shared_ptr<Log> log)> open;
};

// Found by GoogleTest through the argument's namespace, so that a failing parameter is shown by
// its name and not as a dump of its bytes.
template <typename Store>
void PrintTo(const Implementation<Store>& implementation, std::ostream* out) {
    *out << implementation.name;
}

// The parameter's store, opened on a file in a fresh folder.
template <typename Store>
class StoreTest : public ::testing::TestWithParam<Implementation<Store>> {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        store_ = this->GetParam().open(file(), log_.log);
    }
    fs::path file() const { return folder_.path() / "store.db"; }
    // A persistent store is closed and opened again; a memory store stays as it is.
    void reopen() {
        if (!this->GetParam().persistent) return;
        // The old store must be destroyed before the new one is opened. Assigning directly would
        // open the second store while the first still held the file, possibly with writes still
        // queued, and the new one could read an older state.
        store_.reset();
        store_ = this->GetParam().open(file(), log_.log);
    }

    // Members are destroyed in reverse order, so `store_` closes first, while the log it reports
    // to and the folder object that holds its file still exist.
    TempFolder folder_{"tirel-stores"};
    CapturedLog log_;
    std::unique_ptr<Store> store_;
};

// ---------------------------------------------------------------------------------------------
// User defaults, both implementations.

using DefaultsImplementation = Implementation<UserDefaults>;
using UserDefaultsTest = StoreTest<UserDefaults>;

TEST_P(UserDefaultsTest, KeepsEveryKindOfValueExactly) {
    struct Stored {
        std::string key;
        Value value;
    };
    // Values chosen for what a careless store would lose: the string constructors with a length
    // keep the bytes after a NUL, the extreme 64-bit integers do not survive a trip through a
    // double, and the key with a quote in it would break a statement that pasted keys into its SQL
    // text instead of binding them.
    const std::vector<Stored> values = {
        {"text", Value("hello")},
        {"empty text", Value("")},
        {"text with NUL", Value(std::string("a\0b", 3))},
        {"unicode", Value("支付宝 ✓")},
        {"largest integer", Value(std::numeric_limits<int64_t>::max())},
        {"smallest integer", Value(std::numeric_limits<int64_t>::min())},
        {"zero", Value(0)},
        {"real", Value(0.1)},
        {"infinity", Value(-kInf)},
        {"true", Value(true)},
        {"false", Value(false)},
        {"bytes", Value(Value::Bytes{0, 1, 0, 255})},
        {"empty bytes", Value(Value::Bytes{})},
        {"", Value("under the empty key")},
        {"key'); DROP TABLE defaults; --", Value(1)},
    };
    for (const auto& [key, value] : values) store_->setObject(key, value);
    // NaN and negative zero are kept out of the table because equality cannot check them: NaN is
    // unequal even to itself, and -0.0 equals 0.0. They are examined below with isnan and signbit.
    store_->setObject("nan", Value(std::nan("")));
    store_->setObject("negative zero", Value(-0.0));
    EXPECT_TRUE(store_->synchronize());
    reopen();

    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key);
        auto stored = store_->objectForKey(key);
        ASSERT_TRUE(stored.has_value());
        // The kind is checked on its own, so a value that came back as another kind, such as an
        // integer for a stored boolean, is reported as exactly that.
        EXPECT_EQ(stored->kind(), value.kind());
        EXPECT_EQ(*stored, value);
    }
    auto nan = store_->objectForKey("nan");
    ASSERT_TRUE(nan && nan->real());
    EXPECT_TRUE(std::isnan(*nan->real()));
    auto negativeZero = store_->objectForKey("negative zero");
    ASSERT_TRUE(negativeZero && negativeZero->real());
    EXPECT_TRUE(std::signbit(*negativeZero->real()));
}

TEST_P(UserDefaultsTest, OverwritesRemovesAndDropsKindsItCannotHold) {
    store_->setObject("a", Value("text first"));
    // The second write also changes the kind, from text to integer, so the store has to replace
    // the kind along with the value.
    store_->setObject("a", Value(7));
    store_->setObject("b", Value("gone soon"));
    store_->removeObject("b");
    store_->removeObject("never there");
    // Null, list and dict values have no stored form. Setting one acts as a removal: the text
    // written just before must be gone, not left in place as if the call had been ignored. The
    // check after reopen() shows that the file agrees.
    for (const Value& unstorable : {Value(), Value::null(), Value::list({1}), Value::dict({{"k", 1}})}) {
        store_->setObject("c", Value("kept until overwritten"));
        store_->setObject("c", unstorable);
        EXPECT_FALSE(store_->objectForKey("c").has_value());
    }
    EXPECT_TRUE(store_->synchronize());
    reopen();
    EXPECT_EQ(store_->objectForKey("a"), std::optional<Value>(Value(7)));
    EXPECT_FALSE(store_->objectForKey("b").has_value());
    EXPECT_FALSE(store_->objectForKey("c").has_value());
    EXPECT_FALSE(store_->objectForKey("never there").has_value());
}

TEST_P(UserDefaultsTest, ReadsNumbersAsTextAndTextAsNumbers) {
    struct Reading {
        Value stored;
        std::optional<std::string> asString;
        double asDouble;
    };
    // Integers become text exactly, while their double may round: -9007199254740993 is -(2^53 +
    // 1), which a double cannot hold, so it reads as -9007199254740992. Reals are written with as
    // many digits as they need to read back the same, "0.1" but "0.30000000000000004". Bytes give
    // no text and the number 0, even when they spell "42".
    const std::vector<Reading> readings = {
        {Value(42), "42", 42},
        {Value(-9007199254740993LL), "-9007199254740993", -9007199254740992.0},
        {Value(3.0), "3", 3},
        {Value(0.1), "0.1", 0.1},
        {Value(0.1 + 0.2), "0.30000000000000004", 0.1 + 0.2},
        {Value(1e20), "1e+20", 1e20},
        {Value(1.5e-7), "1.5e-07", 1.5e-7},
        {Value(-kInf), "-inf", -kInf},
        {Value(true), "1", 1},
        {Value(false), "0", 0},
        {Value("6.1.3"), "6.1.3", 6.1},
        {Value("  -2.5e3 apples"), "  -2.5e3 apples", -2500},
        {Value("no number"), "no number", 0},
        {Value(Value::Bytes{'4', '2'}), std::nullopt, 0},
    };
    for (size_t i = 0; i < readings.size(); ++i) {
        SCOPED_TRACE(i);
        store_->setObject("k", readings[i].stored);
        // Reopening inside the loop makes a persistent store convert the value it loaded from the
        // file, not the object it was just handed.
        reopen();
        EXPECT_EQ(store_->stringForKey("k"), readings[i].asString);
        EXPECT_EQ(store_->doubleForKey("k"), readings[i].asDouble);
    }
    EXPECT_FALSE(store_->stringForKey("missing").has_value());
    // A missing key has no text but does have a number, 0, so doubleForKey alone cannot tell a
    // missing key from a stored zero.
    EXPECT_EQ(store_->doubleForKey("missing"), 0);
}

// Runs each UserDefaultsTest case on the three implementations. The name becomes part of the
// test's name, where GoogleTest accepts only letters, digits and underscores, hence "SqliteBehind"
// without a space.
INSTANTIATE_TEST_SUITE_P(
    Stores, UserDefaultsTest,
    ::testing::Values(
        DefaultsImplementation{"Memory", false,
                               [](const fs::path&, std::shared_ptr<Log>) -> std::unique_ptr<UserDefaults> {
                                   return std::make_unique<MemoryUserDefaults>();
                               }},
        DefaultsImplementation{"Sqlite", true,
                               [](const fs::path& file, std::shared_ptr<Log> log) -> std::unique_ptr<UserDefaults> {
                                   return std::make_unique<SqliteUserDefaults>(file, std::move(log));
                               }},
        // Reopened while the writer may still be busy: closing writes what is queued.
        DefaultsImplementation{"SqliteBehind", true,
                               [](const fs::path& file, std::shared_ptr<Log> log) -> std::unique_ptr<UserDefaults> {
                                   return std::make_unique<SqliteUserDefaults>(file, std::move(log),
                                                                               SqliteUserDefaults::Writes::behind);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserDefaultsText, ReadsTheLongestLeadingDecimalNumber) {
    struct Case {
        std::string text;
        double expected;
    };
    // Leading white space and one sign are accepted, then digits with an optional point. An
    // exponent counts only when it has digits: "2e+" is 2, while "2e+1.5" is 2e1, or 20. Too large
    // gives infinity and too small gives 0. Hexadecimal, "inf" and "nan", which strtod would take,
    // are not numbers here: "0x10" stops after its first 0. In the last case the literal is split
    // because "\04" would be read as one octal escape.
    const std::vector<Case> cases = {
        {"6.1.3", 6.1},     {"7", 7},          {" \t\n\r\f\v8.5", 8.5}, {"+1.5", 1.5},  {"-.5", -0.5},
        {"5.", 5},          {".25x", 0.25},    {"1e3", 1000},           {"1E-2", 0.01}, {"2e", 2},
        {"2e+", 2},         {"2e+1.5", 20},    {"1e400", kInf},         {"-1e400", -kInf},
        {"1e-400", 0},      {"", 0},           {".", 0},                {"-", 0},       {"+.e5", 0},
        {"- 1", 0},         {"abc1", 0},       {"0x10", 0},             {"inf", 0},     {"nan", 0},
        {"00012", 12},      {"1,5", 1},        {std::string("3\0" "4", 3), 3},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(UserDefaults::textAsDouble(text), expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Keychain, both implementations.

using KeychainImplementation = Implementation<Keychain>;
using KeychainTest = StoreTest<Keychain>;

TEST_P(KeychainTest, StoresReplacesAndRemovesTexts) {
    const std::vector<std::pair<std::string, std::string>> values = {
        {"login_key", "0123456789abcdef"},
        {"public_key", std::string(4000, 'K')},
        {"empty", ""},
        {"with NUL", std::string("x\0y", 3)},
        {"udid", "支付宝"},
    };
    for (const auto& [key, value] : values) EXPECT_TRUE(store_->setString(key, value));
    // Two writes of one key: the second must replace the first, neither failing as a duplicate nor
    // leaving the old text to be found.
    EXPECT_TRUE(store_->setString("tid", "first"));
    EXPECT_TRUE(store_->setString("tid", "second"));
    EXPECT_TRUE(store_->setString("vimei", "to be removed"));
    EXPECT_TRUE(store_->removeKey("vimei"));
    // Removing a key that is not there counts as success: the result tells whether the key is
    // gone, not whether it existed.
    EXPECT_TRUE(store_->removeKey("never there"));
    reopen();

    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key);
        EXPECT_EQ(store_->stringForKey(key), std::optional<std::string>(value));
    }
    EXPECT_EQ(store_->stringForKey("tid"), std::optional<std::string>("second"));
    EXPECT_FALSE(store_->stringForKey("vimei").has_value());
    EXPECT_FALSE(store_->stringForKey("never there").has_value());
    // Ordinary use, including the reopening and the lookups of missing keys, logs nothing.
    EXPECT_TRUE(log_.lines->empty());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, KeychainTest,
    ::testing::Values(KeychainImplementation{"Memory", false,
                                             [](const fs::path&, std::shared_ptr<Log>) -> std::unique_ptr<Keychain> {
                                                 return std::make_unique<MemoryKeychain>();
                                             }},
                      KeychainImplementation{
                          "Sqlite", true,
                          [](const fs::path& file, std::shared_ptr<Log> log) -> std::unique_ptr<Keychain> {
                              return std::make_unique<SqliteKeychain>(file, std::move(log));
                          }},
                      KeychainImplementation{
                          "SqliteBehind", true,
                          [](const fs::path& file, std::shared_ptr<Log> log) -> std::unique_ptr<Keychain> {
                              return std::make_unique<SqliteKeychain>(file, std::move(log), SqliteKeychain::Writes::behind);
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// What only the SQLite files do.

class SqliteStoreFiles : public ::testing::Test {
protected:
    // No store is opened here: each test prepares the file, its folder or the umask first and then
    // opens the store itself.
    void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }
    TempFolder folder_{"tirel-stores"};
    CapturedLog log_;
};

TEST_F(SqliteStoreFiles, SynchronisedDefaultsSurviveSigkill) {
    const fs::path file = folder_.path() / "defaults.db";
    ASSERT_TRUE(diesOfSigkill([&] {
        // No log is passed in the child, since lines captured there would be lost with the
        // process. The store is still alive when dieNow() is called, so its destructor never runs
        // and cannot be what saved the values.
        SqliteUserDefaults store(file, nullptr);
        store.setObject("open_id", Value("10086"));
        store.setObject("last_open_time", Value(1700000000.25));
        store.setObject("auto_login", Value(true));
        store.setObject("bytes", Value(Value::Bytes{9, 0, 9}));
        bool synchronised = store.synchronize();
        store.setObject("cdn_version", Value(201504211));  // committed at once, no synchronize asked
        dieNow(synchronised);
    }));

    SqliteUserDefaults reopened(file, log_.log);
    EXPECT_EQ(reopened.objectForKey("open_id"), std::optional<Value>(Value("10086")));
    EXPECT_EQ(reopened.objectForKey("last_open_time"), std::optional<Value>(Value(1700000000.25)));
    EXPECT_EQ(reopened.objectForKey("auto_login"), std::optional<Value>(Value(true)));
    EXPECT_EQ(reopened.objectForKey("bytes"), std::optional<Value>(Value(Value::Bytes{9, 0, 9})));
    // This value was written after synchronize(), so it shows that the default mode commits each
    // write before setObject returns. SIGKILL ends the process but not the system, so data already
    // handed to the kernel is still there.
    EXPECT_EQ(reopened.objectForKey("cdn_version"), std::optional<Value>(Value(201504211)));
}

TEST_F(SqliteStoreFiles, KeychainWritesSurviveSigkill) {
    const fs::path file = folder_.path() / "keychain.db";
    ASSERT_TRUE(diesOfSigkill([&] {
        SqliteKeychain store(file, nullptr);
        // The conditions run from left to right, so this is also the order of the writes. A single
        // refusal makes dieNow() exit normally and fails the parent's assertion, so the checks
        // below run only when every write was acknowledged.
        dieNow(store.setString("login_key", "k-1") && store.setString("tid", "t-1") && store.setString("tid", "t-2") &&
               store.removeKey("login_key"));
    }));

    SqliteKeychain reopened(file, log_.log);
    EXPECT_FALSE(reopened.stringForKey("login_key").has_value());
    EXPECT_EQ(reopened.stringForKey("tid"), std::optional<std::string>("t-2"));
}

// Written behind: once the writer is done, every write is on disk and survives the process,
// in the order made (the last write of a key wins), the store's copy in memory read meanwhile.
TEST_F(SqliteStoreFiles, WritesBehindAreOnDiskInOrderOnceWritten) {
    const fs::path defaultsFile = folder_.path() / "defaults.db";
    const fs::path keychainFile = folder_.path() / "keychain.db";
    ASSERT_TRUE(diesOfSigkill([&] {
        SqliteUserDefaults defaults(defaultsFile, nullptr, SqliteUserDefaults::Writes::behind);
        SqliteKeychain keychain(keychainFile, nullptr, SqliteKeychain::Writes::behind);
        bool ok = true;
        for (int i = 0; i < 10; ++i) {
            defaults.setObject("serial", Value(int64_t(i)));
            defaults.setObject("gone", Value("x"));
            defaults.removeObject("gone");
            // `ok` stands last so that an earlier failure does not short-circuit the writes of
            // later rounds. The serial and the tid end at 9 and "t-9", and each round leaves
            // "gone" removed; a writer that reordered them would leave a different last value or
            // bring "gone" back.
            ok = keychain.setString("tid", "t-" + std::to_string(i)) && keychain.setString("gone", "x") &&
                 keychain.removeKey("gone") && ok;
        }
        ok = defaults.synchronize() && ok;
        // Read before written() is called, while writes may still be queued: the answers must
        // already be the latest ones.
        ok = ok && defaults.objectForKey("serial") == std::optional<Value>(Value(int64_t(9))) &&
             keychain.stringForKey("tid") == std::optional<std::string>("t-9") && !keychain.stringForKey("gone");
        // Both waits are needed before the kill, since writes still queued in the process would
        // die with it.
        defaults.written();
        keychain.written();
        dieNow(ok);
    }));
    // synchronize() asked for the copy into the file, and the keychain makes one per write: the
    // logs were emptied before the kill.
    EXPECT_EQ(fs::file_size(defaultsFile.string() + "-wal"), 0u);
    // The logs are measured before the stores are opened again, because SQLite may itself empty or
    // delete a log when a database is opened or closed. The files still exist because the killed
    // process never closed its connections.
    EXPECT_EQ(fs::file_size(keychainFile.string() + "-wal"), 0u);

    SqliteUserDefaults defaults(defaultsFile, log_.log);
    SqliteKeychain keychain(keychainFile, log_.log);
    EXPECT_EQ(defaults.objectForKey("serial"), std::optional<Value>(Value(int64_t(9))));
    EXPECT_FALSE(defaults.objectForKey("gone").has_value());
    EXPECT_EQ(keychain.stringForKey("tid"), std::optional<std::string>("t-9"));
    EXPECT_FALSE(keychain.stringForKey("gone").has_value());
    EXPECT_TRUE(log_.lines->empty()) << log_.lines->front();
}

// A change the writer could not write (another program held the file) is not lost: it is
// tried again when the game synchronises, and when the store closes.
TEST_F(SqliteStoreFiles, WritesBehindThatFailedAreTriedAgain) {
    const fs::path file = folder_.path() / "defaults.db";
    for (const bool bySynchronize : {true, false}) {
        SCOPED_TRACE(bySynchronize ? "synchronize()" : "closing");
        // Clears the previous round's file; otherwise the 60 left by the first round would satisfy
        // the second even if closing wrote nothing. In the first round there is nothing to remove,
        // which is not an error.
        fs::remove(file);
        {
            SqliteUserDefaults defaults(file, log_.log, SqliteUserDefaults::Writes::behind);
            // Lets the writer finish its initial work on the file before the other connection
            // locks it, so that what fails later is the write of "coins" and not the opening.
            defaults.written();
            SqliteConnection other(file);
            // IMMEDIATE takes SQLite's write lock at once, where a plain BEGIN would wait for the
            // first write and block nobody.
            ASSERT_TRUE(other.execute("BEGIN IMMEDIATE"));
            defaults.setObject("coins", Value(int64_t(60)));
            defaults.written();  // refused once the other's lock has outlasted the wait
            ASSERT_TRUE(other.execute("ROLLBACK"));
            if (bySynchronize) {
                // The first synchronize() reports the write that failed earlier, although the lock
                // is free by now, and has it tried again. written() waits for that attempt, and
                // the second call can then report success. In the other round the retry is left to
                // the destructor at the end of this block.
                EXPECT_FALSE(defaults.synchronize()) << "the failure is told";
                defaults.written();
                EXPECT_TRUE(defaults.synchronize()) << "written now";
            }
        }
        SqliteUserDefaults reopened(file, nullptr);
        EXPECT_EQ(reopened.objectForKey("coins"), std::optional<Value>(Value(int64_t(60))));
    }
}

TEST_F(SqliteStoreFiles, KeychainFileAndFoldersAreOwnerOnlyWhateverTheUmask) {
    // Each umask shows a different mistake. Under 0 nothing is masked, so a file made with loose
    // default permissions stays loose. 0277 also takes the owner's write bit: a file created with
    // 0600 would end as 0400 and a folder created with 0700 as 0500. The expected modes therefore
    // have to be set explicitly, not just asked for at creation.
    for (mode_t mask : {mode_t(022), mode_t(0), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        const fs::path top = folder_.path() / ("umask" + std::to_string(mask));
        const fs::path file = top / "nested" / "keychain.db";
        // Set before the keychain exists, so it applies to each folder and file the keychain
        // makes, and declared first, so it is restored only after the keychain has closed.
        ScopedUmask scoped(mask);
        SqliteKeychain keychain(file, log_.log);
        ASSERT_TRUE(keychain.isOpen());
        ASSERT_TRUE(keychain.setString("login_key", "secret"));
        EXPECT_EQ(modeOf(top), 0700u);
        EXPECT_EQ(modeOf(top / "nested"), 0700u);
        EXPECT_EQ(modeOf(file), 0600u);
        // While the connection is open its write-ahead log holds the secret too.
        ASSERT_TRUE(fs::exists(fs::path(file.string() + "-wal")));
        EXPECT_EQ(modeOf(fs::path(file.string() + "-wal")), 0600u);
        EXPECT_EQ(modeOf(fs::path(file.string() + "-shm")), 0600u);
    }
}

TEST_F(SqliteStoreFiles, KeychainTightensAnExistingFileAndLeavesExistingFoldersAlone) {
    const fs::path file = folder_.path() / "keychain.db";
    {
        SqliteKeychain first(file, log_.log);
        ASSERT_TRUE(first.setString("udid", "U-1"));
    }
    // Both are loosened after the first keychain has closed. Opening it again must tighten the
    // file, which belongs to the store, and leave the folder alone, which it did not create and
    // which others may be using.
    fs::permissions(folder_.path(), fs::perms(0755));
    fs::permissions(file, fs::perms(0644));

    SqliteKeychain keychain(file, log_.log);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(folder_.path()), 0755u);
    EXPECT_EQ(keychain.stringForKey("udid"), std::optional<std::string>("U-1"));
}

TEST_F(SqliteStoreFiles, KeychainRefusesALinkInPlaceOfItsFile) {
    const fs::path elsewhere = folder_.path() / "elsewhere";
    writeFile(elsewhere, "someone else's file");
    const fs::path file = folder_.path() / "keychain.db";
    // Following the link would put secrets into a file elsewhere, or change that file. The
    // keychain must refuse to open and afterwards refuse writes too; the target's unchanged
    // content shows that it was not written through the link.
    fs::create_symlink(elsewhere, file);

    SqliteKeychain keychain(file, log_.log);
    EXPECT_FALSE(keychain.isOpen());
    EXPECT_FALSE(keychain.setString("login_key", "secret-login-key"));
    EXPECT_FALSE(keychain.stringForKey("login_key").has_value());
    EXPECT_EQ(readAll(elsewhere), "someone else's file");
    EXPECT_TRUE(log_.mentions(file.string()));
}

TEST_F(SqliteStoreFiles, UnusableDefaultsFileIsReportedAndTheStoreWorksInMemory) {
    for (const auto& trap : unusableFiles()) {
        SCOPED_TRACE(trap.name);
        log_.clear();
        const fs::path trapFolder = folder_.path() / trap.name;
        fs::create_directory(trapFolder);
        const fs::path file = trap.prepare(trapFolder);
        SqliteUserDefaults store(file, log_.log);
        // With no file to use, the defaults keep working from memory for this run: a value set can
        // be read back, while isPersistent() and synchronize() both return false, so the caller
        // can tell that nothing was saved.
        EXPECT_FALSE(store.isPersistent());
        EXPECT_FALSE(store.objectForKey("open_id").has_value());
        store.setObject("open_id", Value("secret-open-id"));
        EXPECT_EQ(store.stringForKey("open_id"), std::optional<std::string>("secret-open-id"));
        EXPECT_FALSE(store.synchronize());

        EXPECT_TRUE(log_.mentions(file.string()));
        // The log names the file, so that the trouble can be found, but not the value that was
        // being stored.
        EXPECT_FALSE(log_.mentions("secret-open-id"));
        if (!trap.untouched.empty()) {
            EXPECT_EQ(readAll(file), trap.untouched);
        }
    }
}

TEST_F(SqliteStoreFiles, UnusableKeychainFileIsReportedAndReadsAsEmpty) {
    for (const auto& trap : unusableFiles()) {
        SCOPED_TRACE(trap.name);
        log_.lines->clear();
        const fs::path trapFolder = folder_.path() / trap.name;
        fs::create_directory(trapFolder);
        const fs::path file = trap.prepare(trapFolder);
        SqliteKeychain keychain(file, log_.log);
        EXPECT_FALSE(keychain.isOpen());
        EXPECT_FALSE(keychain.stringForKey("login_key").has_value());
        ASSERT_FALSE(log_.levels->empty());
        EXPECT_EQ(log_.levels->front(), Log::Level::Error);
        // Unlike the user defaults, the keychain does not fall back to memory: writes and removals
        // are refused, so a caller is never told that a secret was kept when it would vanish with
        // the process.
        EXPECT_FALSE(keychain.setString("login_key", "secret-login-key"));
        EXPECT_FALSE(keychain.removeKey("login_key"));

        EXPECT_TRUE(log_.mentions(file.string()));
        EXPECT_FALSE(log_.mentions("secret-login-key"));
        // Here even the key's name stays out of the log, not only its value.
        EXPECT_FALSE(log_.mentions("login_key"));
        if (!trap.untouched.empty()) {
            EXPECT_EQ(readAll(file), trap.untouched);
        }
    }
}

// Ways a store file can be damaged; `damage` spoils the file of a store that holds values.
struct Damage {
    const char* name;
    std::function<void(const fs::path& file)> damage;
};

// The first damage leaves nothing SQLite recognises, so the file fails as soon as it is read. The
// second spares page 1, with the header and the schema, and overwrites bytes 4196 to 12287, that
// is page 2 from its byte 100 and all of page 3. Such a file still looks like a database, and the
// damage shows only when its contents are read or checked.
std::vector<Damage> damages() {
    return {
        {"not a database", [](const fs::path& file) { writeFile(file, std::string(8192, 'x')); }},
        {"a page overwritten",
         [](const fs::path& file) {
             std::string content = readAll(file);
             // An ASSERT leaves only this lambda, not the test that called it. The failure is
             // recorded, but the test runs on with the file undamaged.
             ASSERT_GT(content.size(), 3 * 4096u);
             for (size_t i = 4096 + 100; i < 3 * 4096; ++i) content[i] = static_cast<char>(0xA5);
             writeFile(file, content);
         }},
    };
}

// A damaged store is kept aside under a new name, a fresh one takes its place at once (no
// falling back to memory, no refused writes), and that is said once, at error level, with
// the reason.
TEST_F(SqliteStoreFiles, DamagedStoresAreMovedAsideAndStartAfresh) {
    // Makes the store large enough to damage: 200 values of 107 bytes are 21,400 bytes, well above
    // the three pages of 4096 that the overwriting case needs.
    const std::string filler(100, 'v');
    for (const auto& damage : damages()) {
        for (const bool keychain : {false, true}) {
            SCOPED_TRACE(std::string(damage.name) + (keychain ? ", keychain" : ", user defaults"));
            const fs::path folder = folder_.path() / (std::string(damage.name) + (keychain ? "-k" : "-d"));
            const fs::path file = folder / "store.db";
            {
                SqliteUserDefaults defaults(file, log_.log);
                SqliteKeychain chain(folder / "other.db", log_.log);
                for (int i = 0; i < 200; ++i) defaults.setObject("k" + std::to_string(i), Value("secret-" + filler));
                ASSERT_TRUE(defaults.synchronize());
            }
            if (keychain) {
                // The block above made this path a user-defaults file. It is removed so that the
                // keychain creates its own tables here and the damage falls on a real keychain.
                fs::remove(file);
                SqliteKeychain chain(file, log_.log);
                for (int i = 0; i < 200; ++i) ASSERT_TRUE(chain.setString("k" + std::to_string(i), "secret-" + filler));
            }
            damage.damage(file);
            // Taken after the damage and before any store opens the file, to be compared with the
            // copy set aside.
            const std::string damaged = readAll(file);
            log_.clear();

            if (keychain) {
                SqliteKeychain chain(file, log_.log);
                // Recovery happens while the store opens: it is usable at once, the old values are
                // gone, and new ones are accepted and saved.
                ASSERT_TRUE(chain.isOpen());
                EXPECT_FALSE(chain.stringForKey("k1").has_value());
                EXPECT_TRUE(chain.setString("login_key", "fresh"));
            } else {
                SqliteUserDefaults defaults(file, log_.log);
                ASSERT_TRUE(defaults.isPersistent());
                EXPECT_FALSE(defaults.objectForKey("k1").has_value());
                defaults.setObject("open_id", Value("fresh"));
                EXPECT_TRUE(defaults.synchronize());
            }
            ASSERT_EQ(log_.lines->size(), 1u) << (log_.lines->empty() ? "" : log_.lines->front());
            EXPECT_EQ(log_.levels->front(), Log::Level::Error);
            const std::string& line = log_.lines->front();
            EXPECT_NE(line.find(file.string() + " is damaged ("), std::string::npos) << line;
            // An empty pair of brackets would mean that the reason was left out of the message.
            EXPECT_EQ(line.find("()"), std::string::npos) << "a reason is given: " << line;
            EXPECT_EQ(line.find("secret-"), std::string::npos) << line;

            // The damaged file is kept, whole, beside the fresh one, also owner-only.
            std::vector<fs::path> aside;
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().rfind("store.db.damaged-", 0) == 0) aside.push_back(entry.path());
            // One copy only: opening the damaged file once must not set it aside twice. Searching
            // backwards from position 0, as above, is a test for a prefix, so the time or number
            // that follows the name does not matter.
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(readAll(aside.front()), damaged);
            EXPECT_EQ(modeOf(file), 0600u);

            // The fresh store is a store like any other: what was written is there after reopening.
            log_.clear();
            if (keychain) {
                // The store is a temporary that closes at the end of the statement, so this is a
                // full reopening and the value can only come from the file.
                EXPECT_EQ(SqliteKeychain(file, log_.log).stringForKey("login_key"), std::optional<std::string>("fresh"));
            } else {
                EXPECT_EQ(SqliteUserDefaults(file, log_.log).stringForKey("open_id"), std::optional<std::string>("fresh"));
            }
            EXPECT_TRUE(log_.lines->empty());
        }
    }
}

// How a write-ahead log may come out of a crash: as it was, or cut inside a frame (the crash
// came while it was written), or damaged afterwards (`damaged`).
struct LogDamage {
    const char* name;
    bool damaged;
    std::function<void(const fs::path& wal)> damage;
};

std::vector<LogDamage> logDamages() {
    // The value is 56, where the first frame's page begins. The cut to 56 + 1000 bytes therefore
    // ends inside that page, leaving a frame that was never completely written, which is a normal
    // trace of a crash.
    constexpr size_t kFirstPage = 32 + 24;  // the log's header, then the first frame's
    return {
        {"left as it was", false, [](const fs::path&) {}},
        {"cut inside a frame", false, [](const fs::path& wal) { fs::resize_file(wal, kFirstPage + 1000); }},
        {"a frame's page spoiled", true,
         [](const fs::path& wal) {
             std::string content = readAll(wal);
             ASSERT_GE(content.size(), kFirstPage + 4096);
             // Flips bits in 64 bytes, at offsets 256 to 319, inside the first frame's page. XOR
             // with a nonzero constant changes every byte whatever it held, so the frame is
             // complete but no longer matches its checksum, which an interrupted write alone would
             // not explain.
             for (size_t i = kFirstPage + 200; i < kFirstPage + 264; ++i) content[i] = static_cast<char>(content[i] ^ 0x5A);
             writeFile(wal, content);
         }},
        {"its header spoiled", true,
         [](const fs::path& wal) {
             std::string content = readAll(wal);
             // Byte 18 lies in the part of the 32-byte log header that the header's own checksum
             // covers, so the header no longer verifies although the frames after it are intact.
             content[18] = static_cast<char>(content[18] ^ 0xFF);
             writeFile(wal, content);
         }},
        {"cut inside its header", true, [](const fs::path& wal) { fs::resize_file(wal, 20); }},
        {"garbage", true, [](const fs::path& wal) { writeFile(wal, std::string(8192, 'x')); }},
    };
}

// A crash leaves a log holding a committed write that is not yet in the file (the keychain's by
// another connection, since the keychain copies each of its own writes at once). Whatever then
// befalls the log, every acknowledged value is still there; a damaged log is said once, at
// error level, and kept in a copy; one cut inside a frame, or left alone, is said nothing of.
TEST_F(SqliteStoreFiles, AcknowledgedValuesSurviveADamagedWriteAheadLog) {
    for (const auto& damage : logDamages()) {
        for (const bool keychain : {false, true}) {
            SCOPED_TRACE(std::string(damage.name) + (keychain ? ", keychain" : ", user defaults"));
            const fs::path folder = folder_.path() / (std::string(damage.name) + (keychain ? "-k" : "-d"));
            const fs::path file = folder / "store.db";
            ASSERT_TRUE(diesOfSigkill([&] {
                if (keychain) {
                    SqliteKeychain store(file, nullptr);
                    const bool acknowledged = store.setString("login_key", "k-1") && store.setString("tid", "t-1");
                    // The keychain's own connection stays open while this one writes. The row is
                    // committed to the log but not copied into the file, so the crash leaves a log
                    // with something in it to damage.
                    SqliteConnection other(file);
                    dieNow(acknowledged && other.execute("INSERT INTO keychain (key, value) VALUES ('late', 'x')"));
                } else {
                    SqliteUserDefaults store(file, nullptr);
                    store.setObject("open_id", Value("10086"));
                    store.setObject("tid", Value("t-1"));
                    const bool acknowledged = store.synchronize();
                    // Written after synchronize(), so it is in the log but not yet in the file.
                    // Its survival is not checked below, since a spoiled log may lose it; only the
                    // values acknowledged before it must remain.
                    store.setObject("late", Value("x"));
                    dieNow(acknowledged);
                }
            }));
            const fs::path wal = folder / "store.db-wal";
            damage.damage(wal);
            const std::string left = readAll(wal);
            log_.clear();

            // Opens a store for one lookup and closes it again, so each call stands for one start
            // of the program. The first call meets the damaged log; the second, further down, must
            // find nothing left to report.
            auto valueOf = [&](const std::string& key) -> std::optional<std::string> {
                if (keychain) return SqliteKeychain(file, log_.log).stringForKey(key);
                return SqliteUserDefaults(file, log_.log).stringForKey(key);
            };
            EXPECT_EQ(valueOf(keychain ? "login_key" : "open_id"), std::optional<std::string>(keychain ? "k-1" : "10086"));
            if (!damage.damaged) {
                EXPECT_TRUE(log_.lines->empty()) << log_.lines->front();
                continue;
            }
            ASSERT_EQ(log_.lines->size(), 1u) << (log_.lines->empty() ? "" : log_.lines->front());
            EXPECT_EQ(log_.levels->front(), Log::Level::Error);
            EXPECT_NE(log_.lines->front().find(wal.string() + " is damaged ("), std::string::npos) << log_.lines->front();
            std::vector<fs::path> copies;
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().rfind("store.db-wal.damaged-", 0) == 0) copies.push_back(entry.path());
            ASSERT_EQ(copies.size(), 1u);
            // The copy holds the log exactly as the damage left it, taken before recovery emptied
            // the original.
            EXPECT_EQ(readAll(copies.front()), left);
            EXPECT_EQ(modeOf(copies.front()), 0600u);

            // Said once: the next start finds the log emptied.
            log_.clear();
            EXPECT_EQ(valueOf("tid"), std::optional<std::string>("t-1"));
            EXPECT_TRUE(log_.lines->empty()) << log_.lines->front();
        }
    }
}

// A crash in the middle of a checkpoint leaves the file consistent only together with the log:
// here the first page of a two-page write reached the file, then the log was spoiled. The file's
// index then disagrees with its table; it is rebuilt, said in the same line, and every value
// acknowledged before is still found by its key.
TEST_F(SqliteStoreFiles, ALogDamagedAfterAHalfCopiedCheckpointHasTheIndexesRebuilt) {
    const fs::path file = folder_.path() / "store.db";
    ASSERT_TRUE(diesOfSigkill([&] {
        SqliteKeychain store(file, nullptr);
        bool acknowledged = true;
        // The keychain copies each of its writes into the file, so these 20 values are in the
        // database before the other connection adds a row that exists only in the log.
        for (int i = 0; i < 20; ++i) acknowledged = acknowledged && store.setString("k" + std::to_string(i), "v");
        SqliteConnection other(file);
        dieNow(acknowledged && other.execute("INSERT INTO keychain (key, value) VALUES ('late', 'x')"));
    }));
    const fs::path wal = folder_.path() / "store.db-wal";
    std::string log = readAll(wal);
    constexpr size_t kPage = 4096, kFrame = 24 + kPage, kHeader = 32;
    // A row added to a table with a separate index on its key changes a page of each. Two frames
    // are required because the test copies one page and withholds the other, which is what makes
    // table and index disagree.
    ASSERT_GE(log.size(), kHeader + 2 * kFrame) << "the write touches the table and its index";
    const auto* frame = reinterpret_cast<const unsigned char*>(log.data()) + kHeader;
    // A frame begins with its page number, four bytes with the highest first, and pages count from
    // 1. Bytes 0, 0, 0, 2 give 2 - 1 = 1, so the page starts at offset 4096 of the file. Reading
    // through unsigned char keeps a byte of 0x80 or more from turning negative.
    const size_t page = (size_t{frame[0]} << 24 | size_t{frame[1]} << 16 | size_t{frame[2]} << 8 | frame[3]) - 1;
    std::string database = readAll(file);
    ASSERT_GE(database.size(), (page + 1) * kPage);
    // Plays the half of the checkpoint that was done, writing the first frame's page over its
    // place in the file. This has to come before the log is spoiled below, or the flipped byte
    // would be copied into the database as well.
    database.replace(page * kPage, kPage, log, kHeader + 24, kPage);
    writeFile(file, database);
    // One changed byte in the first frame's page breaks that frame's checksum. Each frame's
    // checksum continues from the one before it, so the second page cannot be taken from the log
    // either, and the copy cannot simply be completed.
    log[kHeader + 24 + 100] = static_cast<char>(log[kHeader + 24 + 100] ^ 0x5A);
    writeFile(wal, log);

    SqliteKeychain reopened(file, log_.log);
    ASSERT_TRUE(reopened.isOpen());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(reopened.stringForKey("k" + std::to_string(i)), std::optional<std::string>("v")) << i;
    ASSERT_EQ(log_.lines->size(), 1u) << (log_.lines->empty() ? "" : log_.lines->back());
    EXPECT_NE(log_.lines->front().find("is damaged (frame 1 fails its checksum)"), std::string::npos) << log_.lines->front();
    EXPECT_NE(log_.lines->front().find("indexes were rebuilt"), std::string::npos) << log_.lines->front();
    // A separate connection asks SQLite itself whether tables and indexes agree, which reading the
    // 20 known keys would not prove. A sound database answers with a single row, "ok".
    SqliteConnection check(file);
    auto verdict = check.prepare("PRAGMA integrity_check");
    ASSERT_EQ(verdict.step(), SqliteStatement::Step::Row);
    EXPECT_EQ(verdict.columnText(0), "ok");
}

// The user defaults hold the open id and the gateway identity: their file and its companions
// are the owner's only, as the keychain's are, whatever the umask and whoever made the folder.
TEST_F(SqliteStoreFiles, DefaultsFilesAreOwnerOnlyWhateverTheUmask) {
    for (mode_t mask : {mode_t(022), mode_t(0)}) {
        SCOPED_TRACE(mask);
        const fs::path top = folder_.path() / ("umask" + std::to_string(mask));
        fs::create_directory(top);
        // The mode is set explicitly because the one given by create_directory depends on the
        // umask in force. The scoped umask comes only after this, so it affects the store's files
        // and not the folder.
        fs::permissions(top, fs::perms(0755));
        const fs::path file = top / "defaults.db";
        ScopedUmask scoped(mask);
        SqliteUserDefaults defaults(file, log_.log);
        ASSERT_TRUE(defaults.isPersistent());
        defaults.setObject("open_id", Value("10086"));
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(modeOf(file), 0600u);
        ASSERT_TRUE(fs::exists(fs::path(file.string() + "-wal")));
        EXPECT_EQ(modeOf(fs::path(file.string() + "-wal")), 0600u);
        EXPECT_EQ(modeOf(fs::path(file.string() + "-shm")), 0600u);
        EXPECT_EQ(modeOf(top), 0755u) << "a folder the store did not make keeps its mode";
    }
    // A file left readable by an earlier version is tightened.
    const fs::path old = folder_.path() / "old.db";
    { SqliteUserDefaults first(old, log_.log); }
    // The first store has already closed, so the tightening seen below is done by opening an
    // existing file, not by creating one.
    fs::permissions(old, fs::perms(0644));
    SqliteUserDefaults reopened(old, log_.log);
    EXPECT_EQ(modeOf(old), 0600u);
}

// Rows that another program wrote in a form the store does not know are skipped, not fatal.
TEST_F(SqliteStoreFiles, DefaultsSkipUnreadableRowsAndKeepTheRest) {
    // A store is opened and closed first so that the `defaults` table exists, with the store's own
    // layout, before rows are added from outside.
    const fs::path file = folder_.path() / "defaults.db";
    { SqliteUserDefaults create(file, log_.log); }
    {
        SqliteConnection connection(file);
        ASSERT_TRUE(connection.isOpen());
        auto insert = connection.prepare("INSERT INTO defaults (key, kind, value) VALUES (?1, ?2, ?3)");
        ASSERT_TRUE(insert.isValid());
        const std::vector<std::array<std::string, 3>> rows = {
            {"good", "text", "kept"}, {"strange kind", "list", "x"}, {"wrong type", "integer", "not a number"}};
        // One prepared statement serves all three rows, and SQLite requires it to be reset before
        // it is bound again. The second row has a kind that the store does not keep, the third
        // claims to be an integer but holds text.
        for (const auto& row : rows) {
            SqliteStatement::Scope scope(insert);
            ASSERT_TRUE(insert.bindText(1, row[0]) && insert.bindText(2, row[1]) && insert.bindText(3, row[2]));
            ASSERT_EQ(insert.step(), SqliteStatement::Step::Done);
        }
    }

    SqliteUserDefaults store(file, log_.log);
    EXPECT_TRUE(store.isPersistent());
    EXPECT_EQ(store.stringForKey("good"), std::optional<std::string>("kept"));
    EXPECT_FALSE(store.objectForKey("strange kind").has_value());
    EXPECT_FALSE(store.objectForKey("wrong type").has_value());
    EXPECT_TRUE(log_.mentions("skipped 2"));
    // A skipped row does not block its key: a proper value can still be written over it, and the
    // store goes on saving to the file.
    store.setObject("wrong type", Value(5));
    EXPECT_TRUE(store.synchronize());
}

}  // namespace
