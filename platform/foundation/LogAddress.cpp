/*
 * Cuts at whichever of ? or # comes first: "/a#b?c" gives "/a#…", and "/a" comes back whole.
 */
#include "platform/foundation/LogAddress.h"

namespace tirel::platform {

std::string LogAddress::of(std::string_view address) {
    const size_t cut = address.find_first_of("?#");
    if (cut == std::string_view::npos) return std::string(address);
    return std::string(address.substr(0, cut)) + (address[cut] == '?' ? "?…" : "#…");
}

}  // namespace tirel::platform
