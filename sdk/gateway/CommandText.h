#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sdk/gateway/GatewayRoute.h"

namespace tirel {

// What a gateway reply's command text (commands joined by ";", each read by GatewayCommand)
// amounts to. Of the routing commands (wallet, Fendix, web cashier, confirmation) the last one
// gives the way; the identity updates give the last terminal identifier and the last client
// key that were not empty, wherever they stand. Pieces that are no command, and the commands
// that do not route on their own ("exit", "download"), count for nothing.
//
// A value type; read() touches nothing but its argument and the settings. Any thread.
struct CommandText {
    std::optional<GatewayRoute> route;  // nothing when no command routes
    std::optional<std::string> tid;
    std::optional<std::string> clientKey;

    // Reads the text in one pass, in time linear in its length.
    static CommandText read(std::string_view text);
};

}  // namespace tirel
