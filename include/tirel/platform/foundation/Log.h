#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tirel::platform {

// The system log: one entry point, write(). Diagnostics are for people, never an interface.
// Secrets never reach the sink:
// - every text registered with addSecret() is blotted out, also in its percent-escaped and
//   JSON-escaped forms;
// - so is the value of every pair whose key names a secret, in the forms key=value,
//   key: value, "key":"value", \"key\":\"value\" and their percent-escaped forms
//   (key%3Dvalue, %22key%22%3A%22value%22). A key names a secret when, in lower case, it ends
//   with password, passwd, pwd, token, sign, signature, secret, app_key, appkey, login_key,
//   loginkey, des_key, deskey, public_key, publickey, private_key, username, user_name,
//   req_data or res_data; so the signature of a signed address ("...&sign=abc") is blotted.
// Safe from any thread; the sink is called outside the lock, on the writing thread.
class Log {
public:
    using Sink = std::function<void(std::string_view line)>;

    Log();  // writes to standard error
    explicit Log(Sink sink);

    void setSink(Sink sink);
    // Registers a secret (an application key, a password, a login key, a token) for the life
    // of this log. Texts shorter than 4 characters are not registered, so that common words
    // stay readable; pairs still blot them by their key.
    void addSecret(std::string_view secret);
    void write(std::string_view message);

    // What write() would hand to the sink.
    std::string redact(std::string_view message) const;

private:
    mutable std::mutex mutex_;
    Sink sink_;
    std::vector<std::string> secrets_;  // with their escaped forms, longest first
};

}  // namespace tirel::platform
