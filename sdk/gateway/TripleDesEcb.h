#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <tirel/export.h>

namespace tirel {

// Three-key Triple-DES (DES-EDE3) in ECB mode with PKCS#7 padding on 8-byte blocks, the body
// cipher of the gateway's envelope and replies. The 24 key bytes are used as they are; their
// parity bits are ignored. Stateless; callable from any thread. Exported for the sandbox's
// gateway, the envelope's other end.
class TIREL_EXPORT TripleDesEcb {
public:
    static constexpr size_t kKeySize = 24;
    static constexpr size_t kBlockSize = 8;

    // The padded ciphertext: always the multiple of 8 above plain.size(). Nothing only when
    // the cipher refuses the key.
    static std::optional<std::vector<uint8_t>> encrypt(const uint8_t (&key)[kKeySize], std::string_view plain);
    // Writes the plain bytes to `out`, which has room for ciphertext.size() bytes, and returns
    // their number. Nothing, and nothing written, when the ciphertext is empty, is not a whole
    // number of blocks, or its padding is not valid (a sign that another key was used).
    static std::optional<size_t> decrypt(const uint8_t (&key)[kKeySize], std::span<const uint8_t> ciphertext,
                                         uint8_t* out);
};

}  // namespace tirel
