#include "sdk/gateway/CommandText.h"

#include <utility>

#include "platform/foundation/Text.h"

namespace tirel {

CommandText CommandText::read(std::string_view text) {
    CommandText read;
    // Only the last routing command counts, so only its way (with a confirmation's actions
    // read) is made, once the whole text is read.
    std::optional<GatewayCommand> routing;
    platform::Text::forEachPiece(text, ';', [&](std::string_view piece) {
        auto command = GatewayCommand::parse(piece);
        if (!command) return;
        if (const auto* update = command->get<GatewayCommand::UpdateTid>()) {
            if (!update->tid.empty()) read.tid = update->tid;
            if (!update->clientKey.empty()) read.clientKey = update->clientKey;
        } else if (command->get<GatewayCommand::Wallet>() || command->get<GatewayCommand::Fendix>() ||
                   command->get<GatewayCommand::WebCashier>() || command->get<GatewayCommand::Confirm>()) {
            routing = std::move(command);
        }
    });
    if (routing) read.route = GatewayRoute::ofCommand(*routing);
    return read;
}

}  // namespace tirel
