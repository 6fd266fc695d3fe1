#pragma once

#include <string>
#include <string_view>

namespace tirel::platform {

// The part of an address that a log line may carry: everything up to its query or fragment.
// Queries and fragments carry signed lists, orders, replies and login values, so a line never
// holds them; "?…" or "#…" says that one was left out. Stateless; any thread.
class LogAddress {
public:
    static std::string of(std::string_view address);
};

}  // namespace tirel::platform
