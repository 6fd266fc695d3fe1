#pragma once

#include <optional>
#include <string>
#include <utility>

#include <tirel/platform/PlatformBinding.h>

namespace tirel {

// The object-level face of the envelope: seals request payloads for the gateway, opens its
// replies and keeps the gateway's public key. Holds no state but its platform: the key in force
// lives in that platform's keychain ("public_key") with the built-in key of the settings as default, and
// the Triple-DES key of the last envelope lives in the process-wide gTripleDESKey.
// sharedSecurity(), seal() and decryptResponse() may be called from any thread: the envelope's
// process-wide buffers are used under one lock of the process's (so that a seal can run on the
// work queue); everything else, which reads or writes the keychain, on the run-loop thread.
class QZSecurity {
public:
    // Keeps the key in the installed platform's keychain.
    QZSecurity() = default;
    // Keeps the key in `platform`'s keychain.
    explicit QZSecurity(platform::PlatformBinding platform) : platform_(std::move(platform)) {}

    // The process's instance: created at the first call, exactly once, never destroyed.
    static QZSecurity& sharedSecurity();

    // The public-key text in force: the stored key, else the built-in default.
    std::string publicKey() const;
    // Stores a new public key; it seals from the next encryptPost() on, also after a restart.
    // Nothing does nothing. The text is stored as it is; one that is no usable key seals nothing.
    void savePublicKey(const std::optional<std::string>& key);

    // The envelope of the text's UTF-8 bytes under the key in force, with a new Triple-DES key
    // that stays current until the next envelope. Nothing when the text is absent, contains a
    // zero byte, or cannot be sealed (a key that does not parse).
    std::optional<std::string> encryptPost(const std::optional<std::string>& text);
    // The envelope of `text` under the public-key text `key` (read on the run loop with
    // publicKey()), as encryptPost() makes it; touches no platform, so it may run off the loop.
    static std::optional<std::string> seal(const std::string& text, const std::string& key);
    // The reply opened with the Triple-DES key of the last envelope. Nothing when the text is
    // absent, contains a zero byte, does not open under that key, or is not valid UTF-8.
    static std::optional<std::string> decryptResponse(const std::optional<std::string>& text);

private:
    platform::PlatformBinding platform_;
};

}  // namespace tirel
