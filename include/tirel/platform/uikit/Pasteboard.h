#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <tirel/export.h>

namespace tirel::platform {

// The general pasteboard, kept in this process: a list of items, each holding data under
// pasteboard types ("com.example.type"). Other apps of the sandbox read it in the same
// process. Owned by the platform; run-loop thread only.
class TIREL_EXPORT Pasteboard {
public:
    // The bytes of an item.
    using Bytes = std::vector<uint8_t>;
    using Item = std::map<std::string, Bytes>;  // pasteboard type -> data

    // Replaces everything on the pasteboard with one item holding `data` under `type`.
    // An empty type names nothing and changes nothing. The bytes are moved in, not copied.
    void setData(const std::string& type, Bytes data);
    // The data of the first item that has the type.
    std::optional<Bytes> dataForType(const std::string& type) const;
    const std::vector<Item>& items() const { return items_; }

private:
    std::vector<Item> items_;
};

}  // namespace tirel::platform
