#include <tirel/platform/uikit/Pasteboard.h>

#include <utility>

namespace tirel::platform {

void Pasteboard::setData(const std::string& type, Bytes data) {
    if (type.empty()) return;
    items_.assign(1, Item{{type, std::move(data)}});
}

std::optional<Pasteboard::Bytes> Pasteboard::dataForType(const std::string& type) const {
    for (const Item& item : items_)
        if (auto it = item.find(type); it != item.end()) return it->second;
    return std::nullopt;
}

}  // namespace tirel::platform
