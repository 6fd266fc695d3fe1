// The operator server's answer to an automatic login, as the manager reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sdk/class/AutoLoginReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto reply = tirel::AutoLoginReply::read(std::string_view(reinterpret_cast<const char*>(data), size));
    // Only the open id key makes a reply count.
    if (!reply.carriesOpenIdKey() && (reply.success() || reply.carriesCdnVersion())) std::abort();
    return 0;
}
