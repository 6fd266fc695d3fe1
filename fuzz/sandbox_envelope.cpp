// The sandbox gateway's envelope opener. The first byte chooses between opening the input as
// it is and sealing it as a client does (under the gateway's own public key) first, which must
// open to the same payload and key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/gateway/QZSecu.h"
#include "sandbox/GatewayCrypto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static tirel::sandbox::GatewayCrypto* const gateway = [] {
        auto* made = new tirel::sandbox::GatewayCrypto();  // lives as long as the process
        const std::string key = made->publicKeyText();
        QZSecuInit(key.c_str(), static_cast<int32_t>(key.size()));
        return made;
    }();
    if (!gateway->ok()) std::abort();
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        (void)gateway->openEnvelope(input);
        return 0;
    }
    if (input.find('\0') != std::string::npos) return 0;  // a C text ends at its first zero byte
    int32_t length = 0;
    if (QZSecuEncryptPost(nullptr, &length, input.c_str()) != kQZSecuBufferTooSmall) std::abort();
    std::vector<unsigned char> envelope(static_cast<size_t>(length));
    const int32_t written = QZSecuEncryptPost(envelope.data(), &length, input.c_str());
    if (written <= 0) std::abort();
    const auto result = gateway->openEnvelope(
        std::string_view(reinterpret_cast<const char*>(envelope.data()), static_cast<size_t>(written)));
    if (!result.opened || result.opened->payload != input || result.opened->desKey != std::string(gTripleDESKey, 24))
        std::abort();
    return 0;
}
