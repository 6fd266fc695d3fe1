#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tirel::sandbox {

// The payment gateway's side of the secure envelope: its own RSA-1024 key pair, opening the
// envelopes that clients seal with its public key, and Triple-DES (DES-EDE3, ECB, PKCS#7) for
// the replies. Made once per gateway; safe from any thread (the private key and the random
// generator are used under a lock).
class GatewayCrypto {
public:
    struct Opened {
        std::string desKey;   // the 24 characters the client chose
        std::string payload;  // the opened payload bytes
    };
    enum class Failure {
        Malformed,      // not "8 hex digits, key field, 8 hex digits, body field"
        KeyNotOpened,   // the key field was not sealed with this gateway's public key
        BadDesKey,      // the key field opened, but not to 24 digits and lower-case letters
        BodyNotOpened,  // the body field is not Triple-DES under that key
    };
    struct Result {
        std::optional<Opened> opened;
        Failure failure = Failure::Malformed;  // meaningful when nothing was opened
    };

    // Generates the key pair from the system's entropy. ok() is false when that failed.
    GatewayCrypto();
    ~GatewayCrypto();
    GatewayCrypto(const GatewayCrypto&) = delete;
    GatewayCrypto& operator=(const GatewayCrypto&) = delete;

    bool ok() const;
    // Base64 of the DER SubjectPublicKeyInfo, one line (216 characters for RSA-1024).
    std::string publicKeyText() const;
    Result openEnvelope(std::string_view envelope) const;
    // A new key of 24 digits and lower-case letters, like a client makes.
    std::string randomDesKey() const;

    // Base64 of DES-EDE3 ECB with PKCS#7 padding under a 24-byte key.
    static std::string sealReply(std::string_view desKey, std::string_view plain);
    static std::optional<std::string> tripleDes(std::string_view desKey, std::string_view data, bool encrypt);
    static std::string base64Encode(std::string_view bytes);
    // Strict: standard alphabet, "=" padding, length a multiple of 4, no line breaks.
    static std::optional<std::string> base64Decode(std::string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tirel::sandbox
