/*
 * Turns a routing command into the way it stands for and describes any way as a dictionary. A
 * confirmation's two action texts are parsed when the route is made, so a holder of the route gets
 * commands instead of raw text wherever the text is one.
 */
#include "sdk/gateway/GatewayRoute.h"

#include <iterator>
#include <utility>

namespace tirel {

namespace {

using platform::Value;

// A text that is no command is kept unchanged, and actionValue() gives it back as a plain string.
GatewayRoute::Action actionOf(const std::string& text) {
    if (auto command = GatewayCommand::parse(text)) return std::move(*command);
    return text;
}

Value actionValue(const GatewayRoute::Action& action) {
    if (const auto* command = std::get_if<GatewayCommand>(&action)) return command->toValue();
    return Value(std::get<std::string>(action));
}

}  // namespace

// Identity updates, exit and download give nothing. A Failure is never made here.
std::optional<GatewayRoute> GatewayRoute::ofCommand(const GatewayCommand& command) {
    if (const auto* way = command.get<Wallet>()) return GatewayRoute(*way);
    if (const auto* way = command.get<Fendix>()) return GatewayRoute(*way);
    if (const auto* way = command.get<WebCashier>()) return GatewayRoute(*way);
    if (const auto* confirm = command.get<GatewayCommand::Confirm>())
        return GatewayRoute(DownloadOffer{confirm->title, confirm->message, confirm->ok, confirm->cancel,
                                          actionOf(confirm->okAction), actionOf(confirm->cancelAction)});
    return std::nullopt;
}

const char* GatewayRoute::name() const {
    // The names are looked up by index, so they must follow the order of Way's alternatives; the
    // assertion checks only their number.
    constexpr const char* kNames[] = {"error", "zobrel", "fendix", "wappay", "confirm"};
    static_assert(std::size(kNames) == std::variant_size_v<Way>);
    return kNames[way_.index()];
}

Value GatewayRoute::toValue() const {
    if (const auto* failure = get<Failure>()) return Value::dict({{"error", failure->error}});
    if (const auto* offer = get<DownloadOffer>()) {
        return Value::dict({{"command", "confirm"},
                            {"confirm_param", Value::dict({{"title", offer->title},
                                                           {"message", offer->message},
                                                           {"ok", offer->ok},
                                                           {"cancel", offer->cancel},
                                                           {"ok_action", actionValue(offer->okAction)},
                                                           {"cancel_action", actionValue(offer->cancelAction)}})}});
    }
    if (const auto* way = get<Wallet>()) return GatewayCommand(*way).toValue();
    if (const auto* way = get<Fendix>()) return GatewayCommand(*way).toValue();
    // The four other alternatives are ruled out above, so std::get cannot throw here.
    return GatewayCommand(std::get<WebCashier>(way_)).toValue();
}

}  // namespace tirel
