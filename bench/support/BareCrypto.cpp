/*
 * Builds sealed envelopes from mbed TLS calls and opens or makes the matching replies. The
 * constructor fills State with a seeded generator and a parsed public key. Each seal() call then
 * draws from that generator, encrypts its new key with RSA and the payload with Triple-DES, and
 * leaves the key in key_. A caller passes that key to sealReply() and openReply(), which are
 * static and touch none of the shared state. Failures on the sealing side abort through require(),
 * while openReply() reports them as an empty string.
 */
#include "bench/support/BareCrypto.h"

#include <mbedtls/base64.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/des.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tirel::bench {

namespace {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "bench: %s failed\n", what);
    std::abort();
}

// Every started group of three bytes becomes four characters, without a terminator: 128 bytes give
// 4 * 43 = 172.
size_t base64Size(size_t bytes) { return 4 * ((bytes + 2) / 3); }

std::string base64Encode(const unsigned char* data, size_t size) {
    // The encoder also writes a terminating zero and fails without room for it, hence the extra
    // byte. `written` leaves that zero out, so the resize drops it.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    size_t written = 0;
    require(mbedtls_base64_encode(reinterpret_cast<unsigned char*>(out.data()), out.size(), &written, data, size) == 0,
            "base64 encode");
    out.resize(written);
    return out;
}

std::vector<unsigned char> base64Decode(std::string_view text) {
    size_t needed = 0;
    // With no output buffer this call only reports the size needed. Malformed text leaves `needed`
    // at 0 and fails again in the second call, so callers see an empty vector, the same as for
    // empty text.
    mbedtls_base64_decode(nullptr, 0, &needed, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::vector<unsigned char> out(needed);
    size_t written = 0;
    if (mbedtls_base64_decode(out.data(), out.size(), &written, reinterpret_cast<const unsigned char*>(text.data()),
                              text.size()) != 0)
        return {};
    out.resize(written);
    return out;
}

// The generator keeps a pointer to `entropy` for later reseeding, so an instance must stay where
// it was built, and the generator is freed before its source.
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

namespace {


// The RSA padding's filler, as the SDK draws it: mbed TLS asks for one byte at a time, and the
// bytes come from one draw of a ciphertext's size, drawn again only when used up.
class BufferedFiller {
public:
    explicit BufferedFiller(mbedtls_ctr_drbg_context& drbg) : drbg_(drbg) {}
    ~BufferedFiller() { mbedtls_platform_zeroize(bytes_, sizeof bytes_); }

    static int callback(void* context, unsigned char* out, size_t size) {
        auto& self = *static_cast<BufferedFiller*>(context);
        if (size > sizeof self.bytes_) return mbedtls_ctr_drbg_random(&self.drbg_, out, size);
        // Too few bytes left means a whole new draw, and the leftover is dropped. Since used_
        // starts at the buffer's size, the first request draws too. A 24-character key in a
        // 128-byte block needs 128 - 3 - 24 = 101 filler bytes, which leaves 27 to replace zero
        // bytes, as the padding may not contain any.
        if (sizeof self.bytes_ - self.used_ < size) {
            if (const int rc = mbedtls_ctr_drbg_random(&self.drbg_, self.bytes_, sizeof self.bytes_); rc != 0) return rc;
            self.used_ = 0;
        }
        std::memcpy(out, self.bytes_ + self.used_, size);
        self.used_ += size;
        return 0;
    }

private:
    mbedtls_ctr_drbg_context& drbg_;
    unsigned char bytes_[128];
    size_t used_ = sizeof bytes_;
};

// 24 key characters from 64-byte draws, bytes from 252 on rejected, as the SDK draws them.
std::string drawKey(mbedtls_ctr_drbg_context& drbg) {
    static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned char pool[64];
    std::string key;
    while (key.size() < 24) {
        require(mbedtls_ctr_drbg_random(&drbg, pool, sizeof pool) == 0, "DRBG draw");
        // 252 is 7 * 36, so the bytes kept map evenly onto the 36 characters: 36 gives '0' and 251
        // gives 'z'. Keeping the rejected four would favour '0' to '3'. If too few bytes survive,
        // the outer loop draws another pool.
        for (unsigned char byte : pool)
            if (byte < 252 && key.size() < 24) key.push_back(kAlphabet[byte % 36]);
    }
    return key;
}

// Eight hexadecimal digits, so 172 becomes "000000ac". The detour through `field` keeps snprintf's
// terminating zero out of the envelope, where it would overwrite the first character of the Base64
// already standing behind the field.
void writeField(char* out, size_t value) {
    char field[9];
    std::snprintf(field, sizeof field, "%08zx", value);
    std::memcpy(out, field, 8);
}

}  // namespace

std::string BareCrypto::seal(std::string_view payload) {
    // The SDK's size query makes a key of its own before the envelope's key.
    drawKey(state_->random.drbg);
    key_ = drawKey(state_->random.drbg);

    unsigned char rsa[128];
    size_t rsaLength = 0;
    BufferedFiller filler(state_->random.drbg);
    // `rsa` holds exactly one block of a 1024-bit key; a longer key does not fit and aborts here.
    require(mbedtls_pk_encrypt(&state_->pk, reinterpret_cast<const unsigned char*>(key_.data()), key_.size(), rsa,
                               &rsaLength, sizeof rsa, BufferedFiller::callback, &filler) == 0,
            "RSA encryption");

    // One zero-filled text of the envelope's size; each part's Base64 is written into it.
    const size_t padded = payload.size() / 8 * 8 + 8;
    // Two 8-digit fields, both Base64 texts and one byte for the last terminator. A 10-byte
    // payload is padded to 16, giving 16 + 172 + 24 + 1 = 213. A 16-byte payload grows to 24,
    // because padding is always added.
    std::string envelope(16 + base64Size(rsaLength) + base64Size(padded) + 1, '\0');
    char* out = envelope.data();
    size_t k = 0;
    // The text goes in before its length field because `k` is known only afterwards. The encoder's
    // terminating zero lands at out + 8 + k, where the second length field later overwrites it.
    require(mbedtls_base64_encode(reinterpret_cast<unsigned char*>(out + 8), envelope.size() - 8, &k, rsa, rsaLength) == 0,
            "base64 encode");
    writeField(out, k);

    mbedtls_des3_context des;
    mbedtls_des3_init(&des);
    mbedtls_des3_set3key_enc(&des, reinterpret_cast<const unsigned char*>(key_.data()));
    std::vector<unsigned char> data(payload.begin(), payload.end());
    // Each added byte holds the number of bytes added: 10 bytes of payload get six bytes of value
    // 6.
    data.insert(data.end(), padded - payload.size(), static_cast<unsigned char>(padded - payload.size()));
    for (size_t offset = 0; offset < data.size(); offset += 8)
        mbedtls_des3_crypt_ecb(&des, data.data() + offset, data.data() + offset);
    mbedtls_des3_free(&des);
    size_t b = 0;
    require(mbedtls_base64_encode(reinterpret_cast<unsigned char*>(out + 16 + k), envelope.size() - 16 - k, &b,
                                  data.data(), data.size()) == 0,
            "base64 encode");
    writeField(out + 8 + k, b);
    envelope.resize(16 + k + b);
    return envelope;
}

// `key` must hold at least 24 bytes, because the key setup takes a pointer without a length. The
// result is what openReply() reverses under the same key.
std::string BareCrypto::sealReply(std::string_view key, std::string_view plain) {
    mbedtls_des3_context des;
    mbedtls_des3_init(&des);
    mbedtls_des3_set3key_enc(&des, reinterpret_cast<const unsigned char*>(key.data()));
    // From 1 to 8, never 0: 16 bytes of text get a full block of eights, so the reader always
    // finds padding to remove.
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
    // Rejecting empty data here also makes plain.back() below valid. An empty result can mean a
    // failure or an empty text; the caller can't tell which.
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
    // All the padding bytes must agree: a last byte of 3 needs two more threes before it. The
    // index can't run below zero, as padding is at most 8 and the text has at least 8 bytes.
    for (size_t i = 0; i < padding; ++i)
        if (static_cast<unsigned char>(plain[plain.size() - 1 - i]) != padding) return {};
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
    // `length` counts back from the end of `der`: an export of 162 bytes starts at der + 238. The
    // private half is released with `pk`, and only these public bytes leave the function.
    const int length = mbedtls_pk_write_pubkey_der(&pk, der, sizeof der);
    require(length > 0, "key export");
    mbedtls_pk_free(&pk);
    // The DER is written at the end of the buffer.
    return base64Encode(der + sizeof der - length, static_cast<size_t>(length));
}

}  // namespace tirel::bench
