#include "bench/support/BareCrypto.h"

#include <mbedtls/base64.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/des.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tirel::bench {

namespace {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "bench: %s failed\n", what);
    std::abort();
}

std::string base64Encode(const unsigned char* data, size_t size) {
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    size_t written = 0;
    require(mbedtls_base64_encode(reinterpret_cast<unsigned char*>(out.data()), out.size(), &written, data, size) == 0,
            "base64 encode");
    out.resize(written);
    return out;
}

std::vector<unsigned char> base64Decode(std::string_view text) {
    size_t needed = 0;
    mbedtls_base64_decode(nullptr, 0, &needed, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::vector<unsigned char> out(needed);
    size_t written = 0;
    if (mbedtls_base64_decode(out.data(), out.size(), &written, reinterpret_cast<const unsigned char*>(text.data()),
                              text.size()) != 0)
        return {};
    out.resize(written);
    return out;
}

struct Drbg {
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    Drbg() {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        require(mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0) == 0, "DRBG seed");
    }
    ~Drbg() {
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
};

}  // namespace

struct BareCrypto::State {
    Drbg random;
    mbedtls_pk_context pk;
    State() { mbedtls_pk_init(&pk); }
    ~State() { mbedtls_pk_free(&pk); }
};

BareCrypto::BareCrypto(std::string_view publicKeyText) : state_(std::make_unique<State>()) {
    const auto der = base64Decode(publicKeyText);
    require(!der.empty() && mbedtls_pk_parse_public_key(&state_->pk, der.data(), der.size()) == 0, "key parse");
}

BareCrypto::~BareCrypto() = default;

std::string BareCrypto::seal(std::string_view payload) {
    static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned char draw[32];
    key_.clear();
    while (key_.size() < 24) {
        require(mbedtls_ctr_drbg_random(&state_->random.drbg, draw, sizeof draw) == 0, "DRBG draw");
        for (unsigned char byte : draw)
            if (byte < 252 && key_.size() < 24) key_.push_back(kAlphabet[byte % 36]);
    }

    unsigned char rsa[128];
    size_t rsaLength = 0;
    require(mbedtls_pk_encrypt(&state_->pk, reinterpret_cast<const unsigned char*>(key_.data()), key_.size(), rsa,
                               &rsaLength, sizeof rsa, mbedtls_ctr_drbg_random, &state_->random.drbg) == 0,
            "RSA encryption");
    const std::string keyPart = base64Encode(rsa, rsaLength);
    const std::string bodyPart = sealReply(key_, payload);

    char field[9];
    std::string envelope;
    envelope.reserve(16 + keyPart.size() + bodyPart.size());
    std::snprintf(field, sizeof field, "%08zx", keyPart.size());
    envelope.append(field, 8).append(keyPart);
    std::snprintf(field, sizeof field, "%08zx", bodyPart.size());
    envelope.append(field, 8).append(bodyPart);
    return envelope;
}

std::string BareCrypto::sealReply(std::string_view key, std::string_view plain) {
    mbedtls_des3_context des;
    mbedtls_des3_init(&des);
    mbedtls_des3_set3key_enc(&des, reinterpret_cast<const unsigned char*>(key.data()));
    const size_t padding = 8 - plain.size() % 8;
    std::vector<unsigned char> data(plain.begin(), plain.end());
    data.insert(data.end(), padding, static_cast<unsigned char>(padding));
    for (size_t offset = 0; offset < data.size(); offset += 8)
        mbedtls_des3_crypt_ecb(&des, data.data() + offset, data.data() + offset);
    mbedtls_des3_free(&des);
    return base64Encode(data.data(), data.size());
}

std::string BareCrypto::openReply(std::string_view key, std::string_view base64) {
    const auto data = base64Decode(base64);
    if (data.empty() || data.size() % 8 != 0) return {};
    mbedtls_des3_context des;
    mbedtls_des3_init(&des);
    mbedtls_des3_set3key_dec(&des, reinterpret_cast<const unsigned char*>(key.data()));
    std::string plain(data.size(), '\0');
    for (size_t offset = 0; offset < data.size(); offset += 8)
        mbedtls_des3_crypt_ecb(&des, data.data() + offset, reinterpret_cast<unsigned char*>(plain.data()) + offset);
    mbedtls_des3_free(&des);
    const unsigned char padding = static_cast<unsigned char>(plain.back());
    if (padding < 1 || padding > 8) return {};
    plain.resize(plain.size() - padding);
    return plain;
}

std::string makePublicKeyText() {
    Drbg random;
    mbedtls_pk_context pk;
    mbedtls_pk_init(&pk);
    require(mbedtls_pk_setup(&pk, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA)) == 0, "key setup");
    require(mbedtls_rsa_gen_key(mbedtls_pk_rsa(pk), mbedtls_ctr_drbg_random, &random.drbg, 1024, 65537) == 0,
            "key generation");
    unsigned char der[400];
    const int length = mbedtls_pk_write_pubkey_der(&pk, der, sizeof der);
    require(length > 0, "key export");
    mbedtls_pk_free(&pk);
    // The DER is written at the end of the buffer.
    return base64Encode(der + sizeof der - length, static_cast<size_t>(length));
}

}  // namespace tirel::bench
