#include "sdk/gateway/QZSecurity.h"

#include <cstdint>
#include <limits>
#include <mutex>

#include "sdk/gateway/QZSecu.h"
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/Platform.h>
#include "platform/foundation/Utf8.h"
#include <tirel/sdk/settings.h>

namespace tirel {

namespace {

constexpr const char* kPublicKeyKey = "public_key";

bool fitsCString(const std::string& text) {
    return text.find('\0') == std::string::npos && text.size() < static_cast<size_t>(std::numeric_limits<int32_t>::max());
}

// The envelope's process-wide buffers (the public key installed, the Triple-DES key of the last
// envelope) are written by a seal and read by an opening, which may run on different threads.
std::mutex& envelopeLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

QZSecurity& QZSecurity::sharedSecurity() {
    static auto* instance = new QZSecurity();  // never destroyed, like the SDK's other shared objects
    return *instance;
}

std::string QZSecurity::publicKey() const {
    if (auto stored = platform_.get().keychain().stringForKey(kPublicKeyKey)) return *stored;
    return Settings::shared().gatewayPublicKey;
}

void QZSecurity::savePublicKey(const std::optional<std::string>& key) {
    if (!key) return;
    // Stored as the gateway sent it: a key that cannot seal makes the next request go out
    // without an envelope, and the gateway answers that with a key of its own.
    if (!platform_.get().keychain().setString(kPublicKeyKey, *key))
        platform_.get().log().write("gateway public key could not be stored in the keychain");
}

std::optional<std::string> QZSecurity::encryptPost(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return seal(*text, publicKey());
}

std::optional<std::string> QZSecurity::seal(const std::string& text, const std::string& key) {
    if (!fitsCString(text) || !fitsCString(key)) return std::nullopt;
    const std::lock_guard lock(envelopeLock());
    // A key of 1024 characters or more is refused by QZSecuInit, which leaves the buffer empty.
    QZSecuInit(key.c_str(), static_cast<int32_t>(key.size()));

    int32_t needed = 0;
    if (QZSecuEncryptPost(nullptr, &needed, text.c_str()) != kQZSecuBufferTooSmall || needed <= 0)
        return std::nullopt;
    // The zero-filled buffer is the text returned: the envelope is written into it once and it
    // is cut to the envelope's length, without a copy.
    std::string envelope(static_cast<size_t>(needed), '\0');
    int32_t capacity = needed;
    const int32_t written = QZSecuEncryptPost(reinterpret_cast<unsigned char*>(envelope.data()), &capacity, text.c_str());
    if (written < 0) return std::nullopt;
    envelope.resize(static_cast<size_t>(written));
    return envelope;
}

std::optional<std::string> QZSecurity::decryptResponse(const std::optional<std::string>& text) {
    if (!text || !fitsCString(*text)) return std::nullopt;
    const std::lock_guard lock(envelopeLock());
    int32_t needed = 0;
    if (QZSecuDecryptResponse(nullptr, &needed, text->c_str()) != kQZSecuBufferTooSmall || needed <= 0)
        return std::nullopt;
    // As for the envelope: the buffer is the text returned, cut to the plain bytes' length.
    std::string plain(static_cast<size_t>(needed), '\0');
    int32_t length = needed;
    if (QZSecuDecryptResponse(reinterpret_cast<unsigned char*>(plain.data()), &length, text->c_str()) < 0)
        return std::nullopt;
    plain.resize(static_cast<size_t>(length));
    if (!platform::Utf8::isValid(plain)) return std::nullopt;
    return plain;
}

}  // namespace tirel
