#include "sdk/gateway/TripleDesEcb.h"

#include <mbedtls/des.h>
#include <mbedtls/platform_util.h>

#include <cstring>

namespace tirel {

namespace {

// Owns an mbed TLS Triple-DES context and wipes it when done.
class Des3 {
public:
    Des3() { mbedtls_des3_init(&context_); }
    ~Des3() { mbedtls_des3_free(&context_); }
    Des3(const Des3&) = delete;
    Des3& operator=(const Des3&) = delete;
    mbedtls_des3_context* get() { return &context_; }

private:
    mbedtls_des3_context context_;
};

}  // namespace

std::optional<std::vector<uint8_t>> TripleDesEcb::encrypt(const uint8_t (&key)[kKeySize], std::string_view plain) {
    Des3 des;
    if (mbedtls_des3_set3key_enc(des.get(), key) != 0) return std::nullopt;
    const size_t padding = kBlockSize - plain.size() % kBlockSize;  // 1 to 8: a full block when aligned
    std::vector<uint8_t> data(plain.begin(), plain.end());
    data.insert(data.end(), padding, static_cast<uint8_t>(padding));
    for (size_t offset = 0; offset < data.size(); offset += kBlockSize) {
        if (mbedtls_des3_crypt_ecb(des.get(), data.data() + offset, data.data() + offset) != 0) {
            mbedtls_platform_zeroize(data.data(), data.size());
            return std::nullopt;
        }
    }
    return data;
}

std::optional<size_t> TripleDesEcb::decrypt(const uint8_t (&key)[kKeySize], std::span<const uint8_t> ciphertext,
                                            uint8_t* out) {
    if (ciphertext.empty() || ciphertext.size() % kBlockSize != 0) return std::nullopt;
    Des3 des;
    if (mbedtls_des3_set3key_dec(des.get(), key) != 0) return std::nullopt;
    // ECB opens every block on its own: the last one, which holds the padding, is opened first,
    // so that a reply under another key is refused before anything is written.
    uint8_t last[kBlockSize];
    const size_t lastOffset = ciphertext.size() - kBlockSize;
    if (mbedtls_des3_crypt_ecb(des.get(), ciphertext.data() + lastOffset, last) != 0) return std::nullopt;
    const uint8_t padding = last[kBlockSize - 1];
    bool valid = padding >= 1 && padding <= kBlockSize;
    for (size_t i = 0; valid && i < padding; ++i) valid = last[kBlockSize - 1 - i] == padding;
    if (!valid) {
        mbedtls_platform_zeroize(last, sizeof last);
        return std::nullopt;
    }
    for (size_t offset = 0; offset < lastOffset; offset += kBlockSize) {
        if (mbedtls_des3_crypt_ecb(des.get(), ciphertext.data() + offset, out + offset) != 0) {
            mbedtls_platform_zeroize(out, offset);
            mbedtls_platform_zeroize(last, sizeof last);
            return std::nullopt;
        }
    }
    std::memcpy(out + lastOffset, last, kBlockSize - padding);
    mbedtls_platform_zeroize(last, sizeof last);
    return ciphertext.size() - padding;
}

}  // namespace tirel
