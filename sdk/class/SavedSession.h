#pragma once

#include <optional>
#include <string>

namespace tirel::platform {
class Platform;
}  // namespace tirel::platform

namespace tirel {

// The saved session: the open id of the last logged-in account, kept in the user-defaults
// store under "open_id", and its login key, kept in the keychain under "login_key". The login
// call, the page openers and the event log read it; the automatic login writes it.
//
// An earlier installation kept the login key in the user-defaults store. read() still finds it
// there when the keychain holds none, and moves it: it is written to the keychain and removed
// from the user-defaults store only once the keychain has taken it, so that a failing keychain
// never loses the key.
//
// A value type holding one reading; the stores are those of the platform the caller gives,
// its own. Run-loop thread only. The login key is a secret: never log it.
class SavedSession {
public:
    static constexpr const char* kOpenIdKey = "open_id";
    static constexpr const char* kLoginKeyKey = "login_key";

    // Reads both values from `host`'s stores (each nothing when missing; an empty text counts
    // as present) and registers the login key with the log as a secret.
    static SavedSession read(platform::Platform& host);
    // Writes the open id to `host`'s user-defaults store and the login key to the keychain, and
    // registers the key as a secret. The caller flushes the user-defaults store. Returns false
    // when the keychain did not take the key (a diagnostic is written).
    static bool store(platform::Platform& host, const std::string& openId, const std::string& loginKey);

    const std::optional<std::string>& openId() const { return openId_; }
    const std::optional<std::string>& loginKey() const { return loginKey_; }

private:
    std::optional<std::string> openId_;
    std::optional<std::string> loginKey_;
};

}  // namespace tirel
