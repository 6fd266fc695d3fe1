// The query of the web cashier's quit and return addresses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdk/cashier_ui/ZobWapPayViewController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto result =
        tirel::ZobWapPayViewController::resultDicWithQuery(std::string(reinterpret_cast<const char*>(data), size));
    if (!result.isDict()) std::abort();
    return 0;
}
