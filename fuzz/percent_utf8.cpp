// Percent-decoding to UTF-8 and UTF-8 repair, with the properties their callers rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <tirel/platform/foundation/Percent.h>
#include "platform/foundation/Utf8.h"

using tirel::platform::Percent;
using tirel::platform::Utf8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = Utf8::isValid(text);
    const auto repaired = Utf8::repaired(text);
    if (!Utf8::isValid(repaired) || (valid && repaired != text)) std::abort();
    for (size_t pos = 0; pos < text.size() && pos < 64; ++pos)
        if (Utf8::characterLength(text, pos) > 4) std::abort();

    const auto decoded = Percent::decodeUtf8(text);
    if (decoded) {
        if (!Utf8::isValid(*decoded)) std::abort();
        if (Percent::decodeUtf8(Percent::escapeComponent(*decoded)) != *decoded) std::abort();
    }
    // Escaped text decodes back to what was escaped, when that was UTF-8.
    if (valid && Percent::decodeUtf8(Percent::escapeSignedList(text)) != text) std::abort();
    return 0;
}
