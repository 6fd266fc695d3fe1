#include "sdk/class/SavedSession.h"

#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/foundation/Value.h>

namespace tirel {

namespace {

// The login key an earlier installation left in the user-defaults store, moved to the
// keychain. Nothing when there is none.
std::optional<std::string> migrateLegacyLoginKey(platform::Platform& host) {
    platform::UserDefaults& defaults = host.userDefaults();
    auto legacy = defaults.stringForKey(SavedSession::kLoginKeyKey);
    if (!legacy) return std::nullopt;
    host.log().addSecret(*legacy);
    if (!host.keychain().setString(SavedSession::kLoginKeyKey, *legacy)) {
        // Kept where it is, to be moved at a later reading.
        host.log().write("saved session: the keychain did not take the login key of an earlier installation");
        return legacy;
    }
    defaults.removeObject(SavedSession::kLoginKeyKey);
    defaults.synchronize();
    return legacy;
}

}  // namespace

SavedSession SavedSession::read(platform::Platform& host) {
    SavedSession session;
    session.openId_ = host.userDefaults().stringForKey(kOpenIdKey);
    session.loginKey_ = host.keychain().stringForKey(kLoginKeyKey);
    if (session.loginKey_) {
        host.log().addSecret(*session.loginKey_);
    } else {
        session.loginKey_ = migrateLegacyLoginKey(host);
    }
    return session;
}

bool SavedSession::store(platform::Platform& host, const std::string& openId, const std::string& loginKey) {
    host.log().addSecret(loginKey);
    host.userDefaults().setObject(kOpenIdKey, platform::Value(openId));
    if (host.keychain().setString(kLoginKeyKey, loginKey)) return true;
    host.log().write("saved session: the keychain did not take the login key");
    return false;
}

}  // namespace tirel
