// Log redaction: a registered secret never comes out of redact(), whatever surrounds it.
// The message is the input with the secret spliced in at a place the first byte chooses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <tirel/platform/foundation/Log.h>

namespace {
constexpr const char* kSecret = "Qv7Lm2Xr9Tz4";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tirel::platform::Log* const log = [] {
        auto* made = new tirel::platform::Log([](std::string_view) {});  // lives as long as the process
        made->addSecret(kSecret);
        made->addSecret("login-key-0123");
        return made;
    }();
    if (size < 1) return 0;
    std::string message(reinterpret_cast<const char*>(data) + 1, size - 1);
    (void)log->redact(message);
    message.insert(data[0] % (message.size() + 1), kSecret);
    if (log->redact(message).find(kSecret) != std::string::npos) std::abort();
    return 0;
}
