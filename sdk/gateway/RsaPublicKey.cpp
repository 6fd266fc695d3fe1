#include "sdk/gateway/RsaPublicKey.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/pk.h>
#include <mbedtls/platform_util.h>

#include <cstring>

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

namespace {

// The padding's random filler. mbed TLS asks for it one byte at a time (redrawing zero bytes);
// it is drawn here from SecureRandom in blocks of a ciphertext's size, enough for the filler
// of any text with a few zero bytes to spare, and wiped when the encryption is done.
class Filler {
public:
    ~Filler() { mbedtls_platform_zeroize(bytes_.data(), bytes_.size()); }

    static int callback(void* context, unsigned char* out, size_t size) {
        return static_cast<Filler*>(context)->draw(out, size) ? 0 : MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED;
    }

private:
    bool draw(unsigned char* out, size_t size) {
        if (size > bytes_.size()) return SecureRandom::shared().fill(out, size);
        if (bytes_.size() - used_ < size) {
            if (!SecureRandom::shared().fill(bytes_.data(), bytes_.size())) return false;
            used_ = 0;
        }
        std::memcpy(out, bytes_.data() + used_, size);
        mbedtls_platform_zeroize(bytes_.data() + used_, size);
        used_ += size;
        return true;
    }

    std::array<uint8_t, RsaPublicKey::kCiphertextSize> bytes_{};
    size_t used_ = RsaPublicKey::kCiphertextSize;  // nothing drawn yet
};

}  // namespace

std::optional<RsaPublicKey::Ciphertext> RsaPublicKey::encrypt(std::string_view plain) const {
    if (plain.size() > kMaxPlainSize) return std::nullopt;
    Ciphertext out{};
    size_t written = 0;
    Filler filler;
    const int rc = mbedtls_pk_encrypt(&context_->pk, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                      out.data(), &written, out.size(), Filler::callback, &filler);
    if (rc != 0 || written != out.size()) return std::nullopt;
    return out;
}

}  // namespace tirel
