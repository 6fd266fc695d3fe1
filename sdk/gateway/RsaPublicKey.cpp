#include "sdk/gateway/RsaPublicKey.h"

#include <mbedtls/pk.h>

#include "sdk/gateway/SecureRandom.h"
#include "platform/foundation/Base64.h"

namespace tirel {

struct RsaPublicKey::Context {
    mbedtls_pk_context pk;
    Context() { mbedtls_pk_init(&pk); }
    ~Context() { mbedtls_pk_free(&pk); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

RsaPublicKey::RsaPublicKey(std::unique_ptr<Context> context) : context_(std::move(context)) {}
RsaPublicKey::RsaPublicKey(RsaPublicKey&&) noexcept = default;
RsaPublicKey& RsaPublicKey::operator=(RsaPublicKey&&) noexcept = default;
RsaPublicKey::~RsaPublicKey() = default;

std::optional<RsaPublicKey> RsaPublicKey::parse(std::string_view text) {
    if (text.size() >= kMaxTextLength) return std::nullopt;
    const auto der = platform::Base64::decode(text);
    if (!der || der->empty()) return std::nullopt;
    auto context = std::make_unique<Context>();
    if (mbedtls_pk_parse_public_key(&context->pk, der->data(), der->size()) != 0) return std::nullopt;
    if (mbedtls_pk_get_type(&context->pk) != MBEDTLS_PK_RSA) return std::nullopt;
    if (mbedtls_pk_get_bitlen(&context->pk) != kModulusBits) return std::nullopt;
    return RsaPublicKey(std::move(context));
}

std::optional<RsaPublicKey::Ciphertext> RsaPublicKey::encrypt(std::string_view plain) const {
    if (plain.size() > kMaxPlainSize) return std::nullopt;
    Ciphertext out{};
    size_t written = 0;
    const int rc = mbedtls_pk_encrypt(&context_->pk, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                      out.data(), &written, out.size(), SecureRandom::fillCallback,
                                      &SecureRandom::shared());
    if (rc != 0 || written != out.size()) return std::nullopt;
    return out;
}

}  // namespace tirel
