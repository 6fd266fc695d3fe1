/*
 * Finds an interface by scanning a fresh list() on each call, so the first match in that list's
 * order wins.
 */
#include <tirel/platform/net/NetworkInterfaces.h>

namespace tirel::platform {

unsigned NetworkInterfaces::indexOf(const std::string& name) const {
    for (const auto& interface : list())
        if (interface.name == name) return interface.index;
    // Zero tells the caller that no interface has this name.
    return 0;
}

std::optional<std::string> NetworkInterfaces::firstWireless() const {
    for (const auto& interface : list())
        if (interface.wireless) return interface.name;
    return std::nullopt;
}

}  // namespace tirel::platform
