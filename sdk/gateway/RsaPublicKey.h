#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace tirel {

// The gateway's RSA public key, parsed from its text form: Base64 (one line; line breaks are
// tolerated) of the DER X.509 SubjectPublicKeyInfo with the rsaEncryption algorithm, with or
// without NULL parameters. Only 1024-bit keys are accepted: the envelope's buffers and its
// 172-character key field rest on a 128-byte ciphertext. A value object owning its mbed TLS
// context; move-only. One key must not be used by two threads at once.
class RsaPublicKey {
public:
    static constexpr size_t kModulusBits = 1024;
    static constexpr size_t kCiphertextSize = kModulusBits / 8;
    // PKCS#1 v1.5 leaves room for at most this many plain bytes under a 1024-bit key.
    static constexpr size_t kMaxPlainSize = kCiphertextSize - 11;
    // Key texts of this length or longer are refused (the installed key lives in a 1024-byte
    // zero-terminated buffer).
    static constexpr size_t kMaxTextLength = 1024;

    using Ciphertext = std::array<uint8_t, kCiphertextSize>;

    // Nothing when the text is too long, is not valid Base64, does not hold an RSA public key,
    // or holds one whose modulus is not 1024 bits.
    static std::optional<RsaPublicKey> parse(std::string_view text);

    RsaPublicKey(RsaPublicKey&&) noexcept;
    RsaPublicKey& operator=(RsaPublicKey&&) noexcept;
    ~RsaPublicKey();

    // RSA PKCS#1 v1.5 encryption (block type 2, random non-zero filler from SecureRandom, drawn
    // in one block). Nothing when `plain` is longer than kMaxPlainSize or no random bytes can
    // be had. Every call gives a new ciphertext.
    std::optional<Ciphertext> encrypt(std::string_view plain) const;

private:
    struct Context;
    explicit RsaPublicKey(std::unique_ptr<Context> context);
    std::unique_ptr<Context> context_;
};

}  // namespace tirel
