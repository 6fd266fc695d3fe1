// The query of the web cashier's quit and return addresses, checked against a plain reading of
// its rules written here: pieces split at every "&", a piece counts only with exactly one "=",
// keys and values as they stand, a later key replacing an earlier value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include "fuzz/ModelText.h"

namespace {

using tirel::platform::Value;

using tirel::fuzzing::split;

Value modelQuery(std::string_view query) {
    Value dictionary = Value::dict({});
    for (const std::string& piece : split(query, '&')) {
        const std::vector<std::string> parts = split(piece, '=');
        if (parts.size() == 2) dictionary.set(parts[0], parts[1]);
    }
    return dictionary;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string query(reinterpret_cast<const char*>(data), size);
    if (tirel::ZobWapPayViewController::resultDicWithQuery(query) != modelQuery(query)) std::abort();
    return 0;
}
