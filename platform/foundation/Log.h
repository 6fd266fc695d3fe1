#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tirel::platform {

// The system log: one entry point, write(). Diagnostics are for people, never an interface.
// Secrets never reach the sink: every text registered with addSecret() is blotted out, and so
// is the value of every "key=value" pair whose key names a secret (password, login_key,
// token, sign, app_key, appkey, username, req_data, res_data, public_key). Safe from any thread.
class Log {
public:
    using Sink = std::function<void(std::string_view line)>;

    Log();  // writes to standard error
    explicit Log(Sink sink);

    void setSink(Sink sink);
    // Registers a secret (an application key, a password, a login key, a token). Texts
    // shorter than 4 characters are not registered, so that common words stay readable.
    void addSecret(std::string_view secret);
    void write(std::string_view message);

    // What write() would hand to the sink.
    std::string redact(std::string_view message) const;

private:
    mutable std::mutex mutex_;
    Sink sink_;
    std::vector<std::string> secrets_;
};

}  // namespace tirel::platform
