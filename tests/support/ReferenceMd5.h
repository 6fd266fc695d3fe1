#pragma once

#include <string>

namespace tirel::testing {

// The MD5 digest of `text` as 32 lower-case hex digits, computed here with the crypto library
// directly, so that signatures are checked against more than the system's own digest.
std::string referenceMd5(const std::string& text);

}  // namespace tirel::testing
