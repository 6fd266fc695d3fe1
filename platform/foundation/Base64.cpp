#include "platform/foundation/Base64.h"

#include <mbedtls/base64.h>

namespace tirel::platform {

std::string Base64::encode(std::string_view bytes) {
    size_t needed = 0;
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    mbedtls_base64_encode(nullptr, 0, &needed, src, bytes.size());
    std::string out(needed, '\0');
    size_t written = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    if (mbedtls_base64_encode(dst, out.size(), &written, src, bytes.size()) != 0) return {};
    out.resize(written);
    return out;
}

std::string Base64::encode(const std::vector<uint8_t>& bytes) {
    return encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<uint8_t>> Base64::decode(std::string_view text) {
    size_t significant = 0;
    for (char c : text) significant += (c != '\n' && c != '\r');
    if (significant % 4 != 0) return std::nullopt;
    const auto* src = reinterpret_cast<const unsigned char*>(text.data());
    size_t needed = 0;
    int rc = mbedtls_base64_decode(nullptr, 0, &needed, src, text.size());
    if (rc == MBEDTLS_ERR_BASE64_INVALID_CHARACTER) return std::nullopt;
    std::vector<uint8_t> out(needed);
    size_t written = 0;
    if (mbedtls_base64_decode(out.data(), out.size(), &written, src, text.size()) != 0) return std::nullopt;
    out.resize(written);
    return out;
}

}  // namespace tirel::platform
