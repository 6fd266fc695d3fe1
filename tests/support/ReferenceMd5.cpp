/*
 * Hashes the text's bytes with Mbed TLS in one call, then appends each of the 16 digest bytes as
 * two hex digits.
 */
#include "tests/support/ReferenceMd5.h"

#include <mbedtls/md5.h>

#include <cstdio>

namespace tirel::testing {

std::string referenceMd5(const std::string& text) {
    unsigned char digest[16];
    mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    std::string hex;
    // Two digits and the terminating null that snprintf writes; a byte of 10 becomes "0a".
    char pair[3];
    for (unsigned char b : digest) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

}  // namespace tirel::testing
