// The reply URL with which the wallet app reopens the game after a payment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdk/pay/ReplyDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    (void)tirel::ReplyDecoder::isReplyUrl(url);
    const auto result = tirel::ReplyDecoder::resultOfReply(url);
    // A result is a dictionary, or nothing for a JSON reply without "memo".
    if (!result.isNothing() && !result.isDict()) std::abort();
    return 0;
}
