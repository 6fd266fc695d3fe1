#include <tirel/platform/uikit/Pasteboard.h>

#include <utility>

namespace tirel::platform {

void Pasteboard::setData(const std::string& type, Bytes data) {
    if (type.empty()) return;
    // The data is moved in, never copied: the screenshot archive is megabytes, set on the run
    // loop (an initializer list would copy it, and so would assigning the item).
    Item item;
    item.emplace(type, std::move(data));
    items_.clear();
    items_.push_back(std::move(item));
}

std::optional<Pasteboard::Bytes> Pasteboard::dataForType(const std::string& type) const {
    for (const Item& item : items_)
        if (auto it = item.find(type); it != item.end()) return it->second;
    return std::nullopt;
}

}  // namespace tirel::platform
