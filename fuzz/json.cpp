// The platform's JSON reader; what it reads, the writer writes as JSON that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <tirel/platform/foundation/Json.h>
#include "platform/foundation/Utf8.h"

using tirel::platform::Json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tirel::platform::Error error;
    const auto value = Json::parse(text, Json::TopLevel::Any, &error);
    (void)Json::parse(text, Json::TopLevel::ContainerOnly);
    if (!value) return 0;
    const std::string written = Json::write(*value);
    if (!tirel::platform::Utf8::isValid(written)) std::abort();
    const auto again = Json::parse(written);
    if (!again || Json::write(*again) != written) std::abort();
    (void)Json::writePretty(*value);
    return 0;
}
