#pragma once

// The gateway envelope's exported C functions and buffers.
//
// A request payload travels sealed: a new 24-character Triple-DES key encrypts the payload and
// the gateway's RSA public key encrypts that key. The envelope text is
//
//     8 lower-case hex digits k | k characters: Base64 of the RSA-encrypted key
//     8 lower-case hex digits b | b characters: Base64 of the Triple-DES ciphertext
//
// and the gateway encrypts its reply, as Base64 of Triple-DES, with the same key.
//
// Size-query convention of the functions that return a code: call with out = NULL and
// *len = 0; the answer is kQZSecuBufferTooSmall with the size needed (including the closing
// zero byte of a text output) in *len. Call again with a buffer of that size. On success the
// result and *len are the bytes written, the zero byte of a text not counted
// (QZSecuEncryptPost leaves *len at the capacity). Failures write nothing to out.
//
// The buffers are process-wide state without a lock: building an envelope, opening a reply and
// installing a key must not run at the same time (the SDK does all three under one lock of its
// own, from its run loop or its work queue).

#include <stdint.h>

// Exported by every build of the SDK's library, shared ones included, under these names.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC visibility push(default)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Result codes; a result of 0 or more is the number of bytes written.
enum {
    kQZSecuInvalidArgument = -1,    // a null text or length, an unknown operation, an oversized text
    kQZSecuKeyRefused = -2,         // the key text is not a 1024-bit RSA public key, or is 1024 characters or more
    kQZSecuEncryptionFailed = -3,   // RSA: a text of more than 117 bytes, or no random bytes to be had
    kQZSecuCipherFailed = -4,       // Triple-DES: a reply that is not Base64, not whole blocks, or under another key
    kQZSecuBufferTooSmall = -16,    // *len now holds the size needed; nothing written
    kQZSecuNoOutput = -18,          // the capacity was enough but out was NULL; nothing written
};

// The installed public-key text, zero-terminated; zero-filled before every installation.
extern char gRSAPublicKey[1024];
// The current Triple-DES key: 24 characters followed by zero bytes.
extern char gTripleDESKey[128];
// The 36 characters (digits and lower-case letters) that keys and random texts are drawn from.
extern const char kSourceString[37];

// Installs a public-key text: zero-fills gRSAPublicKey, then copies `length` bytes. A null key
// or a length outside 0..1023 leaves the buffer empty, so nothing is sealed under an older key.
void QZSecuInit(const char* key, int32_t length);

// Zero-fills gTripleDESKey and draws `count` characters (1..127) of kSourceString into it,
// uniformly, from a cryptographically strong source. Any other count leaves it empty.
void QZSecuRandomNumberStrWithCount(int32_t count);

// RSA-encrypts `text` (at most 117 bytes) with the given public-key text and writes the
// ciphertext as 172 Base64 characters. A size query answers what the encryption would (a key
// that is refused, a text that is too long, no random bytes) without encrypting; the parsed key
// is reused while the key text stays the same. On failure *len is left unchanged.
int32_t QZSecuEncryptText1(unsigned char* out, int32_t* len, const char* text, const char* key);

// Makes a new Triple-DES key (on every call, size queries included) and writes it
// RSA-encrypted with the installed public key, as Base64: the key part of an envelope.
int32_t QZSecuEncryptTripleEESKey(unsigned char* out, int32_t* len);

// RSA-encrypts `text` with the installed public key, as Base64.
int32_t QZSecuEncryptText(unsigned char* out, int32_t* len, const char* text);

// Triple-DES (ECB, PKCS#7) with the current key. Operation 0 encrypts the text and writes
// Base64 text; operation 1 decodes Base64 text (line feeds and CR LF pairs skipped) and
// writes the plain bytes without a closing zero.
int32_t QZSecuTripleDES(unsigned char* out, int32_t* len, const char* text, int32_t operation);

// Builds the envelope of `text` with a new Triple-DES key, which stays in gTripleDESKey.
// Needs 16 + 173 + (4 * ceil(C / 3) + 1) bytes, C the multiple of 8 above strlen(text);
// returns 16 + k + b and leaves *len at the capacity.
int32_t QZSecuEncryptPost(unsigned char* out, int32_t* len, const char* text);

// Opens a reply (Base64 of Triple-DES under the current key): writes the plain bytes without a
// closing zero.
int32_t QZSecuDecryptResponse(unsigned char* out, int32_t* len, const char* text);

// RSA-encrypts `text` with the given public-key text: a new zero-terminated Base64 text that
// the caller releases with free(), or NULL on failure. Touches neither buffer.
char* Encrptpt(const char* text, const char* key);

#ifdef __cplusplus
}
#endif

#if defined(__GNUC__) || defined(__clang__)
#pragma GCC visibility pop
#endif
