#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <tirel/export.h>

namespace tirel::platform {

// The system log. Diagnostics are for people, never an interface. Each entry has a level
// (error, warning, info, debug) and a time stamp; the host chooses the least severe level that
// is still written (setLevel; info unless chosen), and less severe entries are dropped before
// any work is done on them.
//
// Secrets never reach the sink:
// - every text registered with addSecret() is blotted out, also percent-escaped (hex digits
//   in either letter case, "+" for a space), JSON-escaped (short and `\u` escapes) and in both
//   at once; overlapping or adjacent occurrences, of one secret or of two that share
//   characters, are blotted as one, so that no part of any stays visible;
// - so is the value of every pair whose key names a secret, in the forms key=value,
//   key: value, "key":"value", \"key\":\"value\" and their percent-escaped forms
//   (key%3Dvalue, %22key%22%3A%22value%22). A key names a secret when, in lower case, it ends
//   with password, passwd, pwd, token, sign, signature, secret, app_key, appkey, login_key,
//   loginkey, des_key, deskey, public_key, publickey, private_key, username, user_name,
//   req_data or res_data; so the signature of a signed address ("...&sign=abc") is blotted.
// Redaction takes time linear in the message's length. A redacted message longer than
// kMaxMessageLength bytes is cut there (at a character boundary) and says how much was cut, so
// that an address of megabytes makes a readable line; the cut comes after the redaction, so
// it never leaves a part of a secret behind.
//
// Safe from any thread; the sink is called outside the lock, on the writing thread.
class TIREL_EXPORT Log {
public:
    // How severe an entry is; a lower value is more severe.
    enum class Level { Error = 0, Warning = 1, Info = 2, Debug = 3 };

    // One written entry; the message is redacted and cut.
    struct Entry {
        Level level = Level::Info;  // how severe it is
        std::chrono::system_clock::time_point time;  // when it was written
        std::string message;  // the text, redacted and cut
    };
    // A sink of messages only, without level and time.
    using Sink = std::function<void(std::string_view message)>;
    // Takes each written entry whole.
    using EntrySink = std::function<void(const Entry& entry)>;

    // Bytes of a message after which it is cut.
    static constexpr size_t kMaxMessageLength = 2048;

    // Writes to standard error, one line per entry: "[tirel] " and format(entry).
    Log();
    explicit Log(Sink sink);
    explicit Log(EntrySink sink);
    ~Log();

    // Replaces where the entries go (both forms; the message-only one drops level and time).
    void setSink(Sink sink);
    void setSink(EntrySink sink);
    // Entries less severe than `level` are dropped.
    void setLevel(Level level) { level_.store(level, std::memory_order_relaxed); }
    Level level() const { return level_.load(std::memory_order_relaxed); }
    bool isEnabled(Level level) const { return level <= this->level(); }

    // Registers a secret (an application key, a password, a login key, a token) for the life
    // of this log. Texts shorter than 4 characters are not registered, so that common words
    // stay readable; pairs still blot them by their key.
    void addSecret(std::string_view secret);

    // An info entry.
    void write(std::string_view message) { write(Level::Info, message); }
    void write(Level level, std::string_view message);
    void error(std::string_view message) { write(Level::Error, message); }
    void warning(std::string_view message) { write(Level::Warning, message); }
    void info(std::string_view message) { write(Level::Info, message); }
    void debug(std::string_view message) { write(Level::Debug, message); }

    // What write() would hand to the sink as the message: redacted, then cut.
    std::string redact(std::string_view message) const;

    // "error", "warning", "info" or "debug".
    static std::string_view nameOf(Level level);
    // "2026-01-31T12:00:00.250Z warning: message" (UTC, milliseconds).
    static std::string format(const Entry& entry);

private:
    // The secrets blotted out of the entries; defined in the source.
    struct Secrets;

    mutable std::mutex mutex_;
    EntrySink sink_;
    std::atomic<Level> level_{Level::Info};
    std::shared_ptr<const Secrets> secrets_;  // replaced, never changed, by addSecret()
};

}  // namespace tirel::platform
