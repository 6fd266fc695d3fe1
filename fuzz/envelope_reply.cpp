// The client's envelope opener: a gateway reply opened with the key of the last envelope.
// The first byte chooses between opening the input as it is and sealing it under that key
// first, which must give it back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdk/gateway/QZSecu.h"
#include "sdk/gateway/QZSecurity.h"
#include "platform/foundation/Utf8.h"
#include "sandbox/GatewayCrypto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const bool keyed = [] {
        QZSecuRandomNumberStrWithCount(24);
        return true;
    }();
    (void)keyed;
    auto& security = tirel::QZSecurity::sharedSecurity();
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        (void)security.decryptResponse(input);
        return 0;
    }
    const std::string key(gTripleDESKey, 24);
    const auto opened = security.decryptResponse(tirel::sandbox::GatewayCrypto::sealReply(key, input));
    if (opened.has_value() != tirel::platform::Utf8::isValid(input) || (opened && *opened != input)) std::abort();
    return 0;
}
