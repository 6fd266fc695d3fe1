// The merchant's order string and the payment SDK's JSON text reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdk/pay/NSStringQZEX.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!tirel::NSStringQZEX::parseOrder(text).isDict()) std::abort();
    (void)tirel::NSStringQZEX::objectWithString(text);
    (void)tirel::NSStringQZEX::urlStrWithUnencode(text);
    return 0;
}
