#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tirel::bench {

// The envelope's work done with mbed TLS alone, as a baseline: a CTR-DRBG seeded once, an
// RSA-1024 public key parsed once, and per call the SDK's steps, draw for draw and copy for
// copy (bench/README.md lists them): a key drawn for the size query and the envelope's own key
// (24 characters of a 64-byte draw each), one RSA PKCS#1 v1.5 encryption of that key whose
// padding comes from one 128-byte draw, Triple-DES ECB with PKCS#7 padding of a copy of the
// payload, and the Base64 of both written into one zero-filled text of the envelope's size with
// the two 8-digit length fields. One thread at a time.
class BareCrypto {
public:
    // `publicKeyText`: Base64 of the DER SubjectPublicKeyInfo. Aborts when it does not parse
    // (a benchmark has no use for a broken baseline).
    explicit BareCrypto(std::string_view publicKeyText);
    ~BareCrypto();
    BareCrypto(const BareCrypto&) = delete;
    BareCrypto& operator=(const BareCrypto&) = delete;

    // The envelope of `payload` under a new key, which becomes key().
    std::string seal(std::string_view payload);
    const std::string& key() const { return key_; }

    // Base64 of Triple-DES of `plain` under a 24-byte key, as the gateway answers.
    static std::string sealReply(std::string_view key, std::string_view plain);
    // The plain bytes of such a reply; empty when it does not open.
    static std::string openReply(std::string_view key, std::string_view base64);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string key_;
};

// A new RSA-1024 key pair made with mbed TLS: the public half as Base64 of its DER
// SubjectPublicKeyInfo, the way the gateway hands it out.
std::string makePublicKeyText();

}  // namespace tirel::bench
