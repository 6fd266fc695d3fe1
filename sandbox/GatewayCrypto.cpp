/*
 * Holds one RSA-1024 key pair and one seeded random generator, and uses them to open client
 * envelopes and to make DES keys. An envelope goes through framing, Base64, RSA and Triple-DES in
 * that order, and the first step to fail decides the failure reported. The DES key recovered on
 * opening is the one sealReply takes to seal an answer. The constructor does the whole setup;
 * afterwards the key text and the ok flag no longer change, so they are read without the lock.
 */
#include "sandbox/GatewayCrypto.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/foundation/Base64.h"
#include "sdk/gateway/TripleDesEcb.h"

namespace tirel::sandbox {

namespace {

constexpr std::string_view kKeyAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr size_t kDesKeyLength = 24;

// Reads 8 lower-case hex digits; nothing for anything else.
std::optional<size_t> readLength(std::string_view digits) {
    // The exact count also catches a cut-off field, since substr returns fewer characters near the
    // end of an envelope.
    if (digits.size() != 8) return std::nullopt;
    size_t value = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        // "000000ac" gives 10 * 16 + 12 = 172; eight digits always fit in 32 bits.
        value = value * 16 + static_cast<size_t>(digit);
    }
    return value;
}

}  // namespace

struct GatewayCrypto::Impl {
    // Held by openEnvelope and randomDesKey, because both draw on the one generator.
    mutable std::mutex mutex;
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    mbedtls_pk_context key;
    bool ok = false;
    std::string publicKeyText;

    // All three contexts are initialised before anything can fail, so the destructor can free them
    // even when setup stops halfway.
    Impl() {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        mbedtls_pk_init(&key);
    }
    ~Impl() {
        mbedtls_pk_free(&key);
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
    // The seeded generator keeps a pointer to the entropy context beside it, which a copy would
    // leave aimed at the old object.
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

GatewayCrypto::GatewayCrypto() : impl_(std::make_unique<Impl>()) {
    Impl& impl = *impl_;
    static constexpr unsigned char personal[] = "tirel-sandbox-gateway";
    if (mbedtls_ctr_drbg_seed(&impl.drbg, mbedtls_entropy_func, &impl.entropy, personal, sizeof personal - 1) != 0)
        return;
    if (mbedtls_pk_setup(&impl.key, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA)) != 0) return;
    if (mbedtls_rsa_gen_key(mbedtls_pk_rsa(impl.key), mbedtls_ctr_drbg_random, &impl.drbg, 1024, 65537) != 0) return;
    mbedtls_rsa_set_padding(mbedtls_pk_rsa(impl.key), MBEDTLS_RSA_PKCS_V15, 0);

    unsigned char der[512];
    const int length = mbedtls_pk_write_pubkey_der(&impl.key, der, sizeof der);
    if (length <= 0) return;
    // mbedTLS writes the DER at the end of the buffer, so it starts at sizeof der - length: offset
    // 350 for 162 bytes.
    impl.publicKeyText = base64Encode(
        std::string_view(reinterpret_cast<const char*>(der + sizeof der - length), static_cast<size_t>(length)));
    impl.ok = true;
}

GatewayCrypto::~GatewayCrypto() = default;

bool GatewayCrypto::ok() const { return impl_->ok; }

std::string GatewayCrypto::publicKeyText() const { return impl_->publicKeyText; }

GatewayCrypto::Result GatewayCrypto::openEnvelope(std::string_view envelope) const {
    Result result;
    if (!impl_->ok) {
        result.failure = Failure::KeyNotOpened;
        return result;
    }
    // Covers the early returns up to the RSA step. It also stays set on success, so callers must
    // look at opened first.
    result.failure = Failure::Malformed;
    const auto keyLength = readLength(envelope.substr(0, 8));
    // The lengths count Base64 characters, not decoded bytes. Checking the size here keeps the
    // next substr from throwing on a start past the end.
    if (!keyLength || envelope.size() < 16 + *keyLength) return result;
    const auto bodyLength = readLength(envelope.substr(8 + *keyLength, 8));
    // Equality rejects trailing data: fields of 4 and 8 characters need exactly 16 + 4 + 8 = 28.
    if (!bodyLength || envelope.size() != 16 + *keyLength + *bodyLength) return result;
    const auto sealedKey = base64Decode(envelope.substr(8, *keyLength));
    const auto sealedBody = base64Decode(envelope.substr(16 + *keyLength, *bodyLength));
    if (!sealedKey || !sealedBody) return result;

    // An RSA-1024 block is 128 bytes, so no decrypted key field can be longer.
    unsigned char plain[128];
    size_t plainLength = 0;
    int status;
    {
        std::lock_guard lock(impl_->mutex);
        status = mbedtls_pk_decrypt(&impl_->key, reinterpret_cast<const unsigned char*>(sealedKey->data()),
                                    sealedKey->size(), plain, &plainLength, sizeof plain, mbedtls_ctr_drbg_random,
                                    &impl_->drbg);
    }
    if (status != 0) {
        result.failure = Failure::KeyNotOpened;
        return result;
    }
    const std::string desKey(reinterpret_cast<const char*>(plain), plainLength);
    if (desKey.size() != kDesKeyLength || desKey.find_first_not_of(kKeyAlphabet) != std::string::npos) {
        result.failure = Failure::BadDesKey;
        return result;
    }
    auto payload = tripleDes(desKey, *sealedBody, false);
    if (!payload) {
        result.failure = Failure::BodyNotOpened;
        return result;
    }
    result.opened = Opened{desKey, std::move(*payload)};
    return result;
}

std::string GatewayCrypto::randomDesKey() const {
    unsigned char random[kDesKeyLength] = {};
    {
        std::lock_guard lock(impl_->mutex);
        mbedtls_ctr_drbg_random(&impl_->drbg, random, sizeof random);
    }
    std::string key;
    // A byte of 40 gives 40 % 36 = 4, the character '4'.
    for (unsigned char byte : random) key.push_back(kKeyAlphabet[byte % kKeyAlphabet.size()]);
    return key;
}

std::string GatewayCrypto::sealReply(std::string_view desKey, std::string_view plain) {
    // When sealing fails, the caller gets the encoding of an empty string and no other sign.
    return base64Encode(tripleDes(desKey, plain, true).value_or(std::string()));
}

// The SDK's own cipher, so that the two ends of the envelope cannot drift apart.
std::optional<std::string> GatewayCrypto::tripleDes(std::string_view desKey, std::string_view data, bool encrypt) {
    // The memcpy below reads exactly this many bytes from desKey.
    if (desKey.size() != TripleDesEcb::kKeySize) return std::nullopt;
    uint8_t key[TripleDesEcb::kKeySize];
    std::memcpy(key, desKey.data(), sizeof key);
    if (encrypt) {
        const auto sealed = TripleDesEcb::encrypt(key, data);
        if (!sealed) return std::nullopt;
        return std::string(sealed->begin(), sealed->end());
    }
    // Sized for the whole input, since removing the padding only shortens it; resize then cuts to
    // the length decrypt reports.
    std::string plain(data.size(), '\0');
    const auto size = TripleDesEcb::decrypt(key, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()),
                                            reinterpret_cast<uint8_t*>(plain.data()));
    if (!size) return std::nullopt;
    plain.resize(*size);
    return plain;
}

std::string GatewayCrypto::base64Encode(std::string_view bytes) { return platform::Base64::encode(bytes); }

std::optional<std::string> GatewayCrypto::base64Decode(std::string_view text) {
    const auto bytes = platform::Base64::decode(text);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace tirel::sandbox
