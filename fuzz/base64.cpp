// The platform's Base64 decoder: what decodes encodes back to text of the same length (without
// line breaks) that decodes to the same bytes. Unused low bits of the last character may be set
// in the input ("Zg5="), so the texts themselves may differ.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/foundation/Base64.h"

using tirel::platform::Base64;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto bytes = Base64::decode(text);
    if (!bytes) return 0;
    std::string plain;
    for (const char c : text)
        if (c != '\n' && c != '\r') plain += c;
    const std::string again = Base64::encode(*bytes);
    if (again.size() != plain.size() || Base64::decode(again) != bytes) std::abort();
    return 0;
}
