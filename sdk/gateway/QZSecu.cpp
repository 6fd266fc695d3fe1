#include "sdk/gateway/QZSecu.h"

#include <mbedtls/platform_util.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "sdk/gateway/RsaPublicKey.h"
#include "sdk/gateway/RsaPublicKeyCache.h"
#include "sdk/gateway/SecureRandom.h"
#include "sdk/gateway/TripleDesEcb.h"
#include "platform/foundation/Base64.h"

extern "C" {
char gRSAPublicKey[1024];
char gTripleDESKey[128];
const char kSourceString[37] = "0123456789abcdefghijklmnopqrstuvwxyz";
}

namespace {

using tirel::RsaPublicKey;
using tirel::TripleDesEcb;

constexpr size_t kKeyLength = 24;                       // characters of a Triple-DES key
constexpr int32_t kRsaTextSize = 4 * ((RsaPublicKey::kCiphertextSize + 2) / 3) + 1;  // 172 + zero byte
constexpr int32_t kLengthFieldSize = 8;

int32_t tooSmall(int32_t* len, int64_t needed) {
    *len = static_cast<int32_t>(needed);
    return kQZSecuBufferTooSmall;
}

// C: the multiple of 8 above `length`, the size of its padded Triple-DES ciphertext.
uint64_t paddedSize(size_t length) { return (static_cast<uint64_t>(length) + 8) & ~uint64_t{7}; }

uint64_t base64Size(uint64_t bytes) { return 4 * ((bytes + 2) / 3); }

struct Sealed {
    int32_t code = 0;  // 0, or the failure code
    std::string base64;
};

// What an RSA seal would answer, found without encrypting: the key parses, the text fits and
// random bytes can be had, so that only the encryption itself is left (which then succeeds).
struct Checked {
    int32_t code = 0;  // 0, or the failure code the seal would give
    const RsaPublicKey* key = nullptr;
    std::string_view text;
};

// Both texts are read only up to the first byte past their limits, so an unterminated buffer is
// refused rather than overrun. The parsed key is kept per thread while its text is unchanged.
Checked rsaCheck(const char* text, const char* keyText) {
    thread_local tirel::RsaPublicKeyCache keys;
    const size_t keyLength = strnlen(keyText, RsaPublicKey::kMaxTextLength);
    if (keyLength >= RsaPublicKey::kMaxTextLength) return {kQZSecuKeyRefused, nullptr, {}};
    const size_t textLength = strnlen(text, RsaPublicKey::kMaxPlainSize + 1);
    const RsaPublicKey* key = keys.get(std::string_view(keyText, keyLength));
    if (key == nullptr) return {kQZSecuKeyRefused, nullptr, {}};
    if (textLength > RsaPublicKey::kMaxPlainSize) return {kQZSecuEncryptionFailed, nullptr, {}};
    if (!tirel::SecureRandom::shared().ready()) return {kQZSecuEncryptionFailed, nullptr, {}};
    return {0, key, std::string_view(text, textLength)};
}

Sealed rsaSeal(const Checked& checked) {
    if (checked.code != 0) return {checked.code, {}};
    const auto ciphertext = checked.key->encrypt(checked.text);
    if (!ciphertext) return {kQZSecuEncryptionFailed, {}};
    return {0, tirel::platform::Base64::encode(std::string_view(reinterpret_cast<const char*>(ciphertext->data()),
                                                                ciphertext->size()))};
}

// The first 24 bytes of the current key, as the cipher takes them. The caller wipes the copy.
void currentKey(uint8_t (&key)[TripleDesEcb::kKeySize]) { std::memcpy(key, gTripleDESKey, sizeof key); }

void writeLengthField(unsigned char* out, int32_t value) {
    char digits[kLengthFieldSize + 1];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(value));
    std::memcpy(out, digits, kLengthFieldSize);  // the digits only, not snprintf's zero byte
}

int32_t tripleDesEncrypt(unsigned char* out, int32_t* len, std::string_view text) {
    uint8_t key[TripleDesEcb::kKeySize];
    currentKey(key);
    const auto ciphertext = TripleDesEcb::encrypt(key, text);
    mbedtls_platform_zeroize(key, sizeof key);
    if (!ciphertext) return kQZSecuCipherFailed;
    // The Base64 goes straight into the caller's buffer, whose room the size query has checked.
    const auto written = tirel::platform::Base64::encodeTo(*ciphertext, reinterpret_cast<char*>(out),
                                                           static_cast<size_t>(*len));
    if (!written) return kQZSecuCipherFailed;
    *len = static_cast<int32_t>(*written);
    return *len;
}

int32_t tripleDesDecrypt(unsigned char* out, int32_t* len, std::string_view text) {
    const auto ciphertext = tirel::platform::Base64::decode(text);
    if (!ciphertext) return kQZSecuCipherFailed;
    uint8_t key[TripleDesEcb::kKeySize];
    currentKey(key);
    // The plain bytes go straight into the caller's buffer: the ciphertext is never longer than
    // its Base64, so the room the size query asked for holds them.
    const auto plain = TripleDesEcb::decrypt(key, *ciphertext, out);
    mbedtls_platform_zeroize(key, sizeof key);
    if (!plain) return kQZSecuCipherFailed;
    *len = static_cast<int32_t>(*plain);
    return *len;
}

// QZSecuTripleDES on a text whose length is known.
int32_t tripleDes(unsigned char* out, int32_t* len, std::string_view input, int32_t operation) {
    const uint64_t blocks = paddedSize(input.size());
    // Encrypting writes Base64 of C bytes and a zero byte; decrypting needs at most C bytes,
    // C computed from the Base64 text, which is longer than what it decodes to.
    const uint64_t needed = operation == 0 ? base64Size(blocks) + 1 : blocks;
    if (needed > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return kQZSecuInvalidArgument;
    if (*len < static_cast<int64_t>(needed)) return tooSmall(len, static_cast<int64_t>(needed));
    if (out == nullptr) return kQZSecuNoOutput;
    return operation == 0 ? tripleDesEncrypt(out, len, input) : tripleDesDecrypt(out, len, input);
}

}  // namespace

extern "C" {

void QZSecuInit(const char* key, int32_t length) {
    std::memset(gRSAPublicKey, 0, sizeof gRSAPublicKey);
    if (key == nullptr || length < 0 || length >= static_cast<int32_t>(sizeof gRSAPublicKey)) return;
    std::memcpy(gRSAPublicKey, key, static_cast<size_t>(length));
}

void QZSecuRandomNumberStrWithCount(int32_t count) {
    std::memset(gTripleDESKey, 0, sizeof gTripleDESKey);
    if (count <= 0 || count >= static_cast<int32_t>(sizeof gTripleDESKey)) return;
    auto key = tirel::SecureRandom::shared().text(std::string_view(kSourceString, 36), static_cast<size_t>(count));
    if (!key) return;  // no entropy: the key stays empty and the key part refuses to seal
    std::memcpy(gTripleDESKey, key->data(), key->size());
    mbedtls_platform_zeroize(key->data(), key->size());
}

int32_t QZSecuEncryptText1(unsigned char* out, int32_t* len, const char* text, const char* key) {
    if (len == nullptr || text == nullptr || key == nullptr) return kQZSecuInvalidArgument;
    const Checked checked = rsaCheck(text, key);
    if (checked.code != 0) return checked.code;
    // The ciphertext always has the key's size, so a query is answered without encrypting.
    if (*len < kRsaTextSize) return tooSmall(len, kRsaTextSize);
    if (out == nullptr) return kQZSecuNoOutput;
    const Sealed sealed = rsaSeal(checked);
    if (sealed.code != 0) return sealed.code;
    std::memcpy(out, sealed.base64.data(), sealed.base64.size());
    out[sealed.base64.size()] = '\0';
    *len = static_cast<int32_t>(sealed.base64.size());
    return *len;
}

int32_t QZSecuEncryptText(unsigned char* out, int32_t* len, const char* text) {
    if (len == nullptr || text == nullptr) return kQZSecuInvalidArgument;
    int32_t needed = 0;
    const int32_t query = QZSecuEncryptText1(nullptr, &needed, text, gRSAPublicKey);
    if (query != kQZSecuBufferTooSmall) return query;
    if (*len < needed) return tooSmall(len, needed);
    return QZSecuEncryptText1(out, len, text, gRSAPublicKey);
}

int32_t QZSecuEncryptTripleEESKey(unsigned char* out, int32_t* len) {
    if (len == nullptr) return kQZSecuInvalidArgument;
    QZSecuRandomNumberStrWithCount(static_cast<int32_t>(kKeyLength));
    if (strnlen(gTripleDESKey, sizeof gTripleDESKey) != kKeyLength) return kQZSecuEncryptionFailed;
    return QZSecuEncryptText(out, len, gTripleDESKey);
}

int32_t QZSecuTripleDES(unsigned char* out, int32_t* len, const char* text, int32_t operation) {
    if (len == nullptr || text == nullptr || (operation != 0 && operation != 1)) return kQZSecuInvalidArgument;
    return tripleDes(out, len, std::string_view(text), operation);
}

int32_t QZSecuEncryptPost(unsigned char* out, int32_t* len, const char* text) {
    if (len == nullptr || text == nullptr) return kQZSecuInvalidArgument;
    const std::string_view input(text);  // measured once for both steps of the body
    int32_t keyNeeded = 0;
    int32_t query = QZSecuEncryptTripleEESKey(nullptr, &keyNeeded);
    if (query != kQZSecuBufferTooSmall) return query;
    int32_t bodyNeeded = 0;
    query = tripleDes(nullptr, &bodyNeeded, input, 0);
    if (query != kQZSecuBufferTooSmall) return query;
    const int64_t needed = int64_t{keyNeeded} + bodyNeeded + 2 * kLengthFieldSize;
    if (needed > std::numeric_limits<int32_t>::max()) return kQZSecuInvalidArgument;
    if (*len < needed) return tooSmall(len, needed);
    if (out == nullptr) return kQZSecuNoOutput;

    const int32_t capacity = *len;
    int32_t keyCapacity = capacity - kLengthFieldSize;
    const int32_t k = QZSecuEncryptTripleEESKey(out + kLengthFieldSize, &keyCapacity);  // the envelope's final key
    if (k < 0) return k;
    writeLengthField(out, k);
    unsigned char* body = out + 2 * kLengthFieldSize + k;
    int32_t bodyCapacity = capacity - 2 * kLengthFieldSize - k;
    const int32_t b = tripleDes(body, &bodyCapacity, input, 0);
    if (b < 0) {
        std::memset(out, 0, static_cast<size_t>(2 * kLengthFieldSize + k));  // no half-built envelope
        return b;
    }
    writeLengthField(out + kLengthFieldSize + k, b);  // overwrites the zero byte after the key part
    return 2 * kLengthFieldSize + k + b;
}

int32_t QZSecuDecryptResponse(unsigned char* out, int32_t* len, const char* text) {
    if (len == nullptr || text == nullptr) return kQZSecuInvalidArgument;
    const std::string_view input(text);  // measured once for the query and the opening
    int32_t needed = 0;
    const int32_t query = tripleDes(nullptr, &needed, input, 1);
    if (query != kQZSecuBufferTooSmall) return query;
    if (*len < needed) return tooSmall(len, needed);
    return tripleDes(out, len, input, 1);
}

char* Encrptpt(const char* text, const char* key) {
    if (text == nullptr || key == nullptr) return nullptr;
    const Sealed sealed = rsaSeal(rsaCheck(text, key));
    if (sealed.code != 0) return nullptr;
    auto* out = static_cast<char*>(std::malloc(sealed.base64.size() + 1));
    if (out == nullptr) return nullptr;
    std::memcpy(out, sealed.base64.data(), sealed.base64.size());
    out[sealed.base64.size()] = '\0';
    return out;
}

}  // extern "C"
