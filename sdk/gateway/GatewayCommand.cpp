/*
 * Reads one command text into a typed command and writes a typed command out as a dictionary.
 * parse() picks the kind by prefix, and for kinds with quoted arguments it also demands an exact
 * number of pieces, which is what makes the fixed indexes into them valid. The pieces are views
 * into the caller's text; they are copied into strings when the command is built, so the command
 * does not depend on that text afterwards.
 */
#include "sdk/gateway/GatewayCommand.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/foundation/Text.h"
#include <tirel/sdk/settings.h>

namespace tirel {

namespace {

using platform::Value;

// The text's pieces between apostrophes, collected only when there are exactly `count` of
// them: a hostile text of nothing but apostrophes is counted, not split.
std::optional<std::vector<std::string_view>> quotedPieces(std::string_view text, size_t count) {
    if (static_cast<size_t>(std::count(text.begin(), text.end(), '\'')) + 1 != count) return std::nullopt;
    std::vector<std::string_view> pieces;
    pieces.reserve(count);
    platform::Text::forEachPiece(text, '\'', [&pieces](std::string_view piece) { pieces.push_back(piece); });
    return pieces;
}

// The download address: the text after a single "(" up to its first ")", else the default.
std::string downloadUrl(std::string_view text) {
    if (std::count(text.begin(), text.end(), '(') != 1) return Settings::shared().defaultDownloadUrl;
    const std::string_view rest = text.substr(text.find('(') + 1);
    // Without a ")" the search gives npos and the whole rest is taken: "(a" and "(a)b" both give
    // "a". An empty pair "()" gives an empty address, not the default.
    return std::string(rest.substr(0, rest.find(')')));
}

// Joins the lambdas into one visitor, so that std::visit picks one by the alternative's type. A
// new kind without its own lambda does not compile.
template <class... Ways>
struct Overloaded : Ways... {
    using Ways::operator()...;
};
template <class... Ways>
Overloaded(Ways...) -> Overloaded<Ways...>;

}  // namespace

std::optional<GatewayCommand> GatewayCommand::parse(std::string_view text) {
    const auto starts = [&](const char* prefix) { return text.starts_with(prefix); };
    if (starts("js://update")) {
        const auto pieces = quotedPieces(text, 7);
        if (!pieces) return std::nullopt;
        return GatewayCommand(UpdateTid{std::string((*pieces)[3]), std::string((*pieces)[5])});
    }
    if (starts("js://zobrel")) return GatewayCommand(Wallet{});
    if (starts("js://qel_app")) return GatewayCommand(Fendix{});
    if (starts("js://wappay")) {
        // The counts are exact, so a text can match only one of the two forms: four apostrophes
        // give an address and params, two give the address alone.
        if (const auto pieces = quotedPieces(text, 5))
            return GatewayCommand(WebCashier{std::string((*pieces)[1]), std::string((*pieces)[3])});
        if (const auto pieces = quotedPieces(text, 3))
            return GatewayCommand(WebCashier{std::string((*pieces)[1]), std::nullopt});
        return std::nullopt;
    }
    if (starts("js://confirm")) {
        const auto pieces = quotedPieces(text, 13);
        if (!pieces) return std::nullopt;
        const auto& p = *pieces;
        return GatewayCommand(Confirm{std::string(p[1]), std::string(p[3]), std::string(p[5]), std::string(p[7]),
                                      std::string(p[9]), std::string(p[11])});
    }
    if (starts("js://exit")) return GatewayCommand(Exit{});
    if (starts("js://download")) return GatewayCommand(Download{downloadUrl(text)});
    return std::nullopt;
}

Value GatewayCommand::toValue() const {
    return std::visit(
        Overloaded{
            [](const UpdateTid& c) {
                return Value::dict({{"command", "update_tid"}, {"tid", c.tid}, {"client_key", c.clientKey}});
            },
            [](const Wallet&) { return Value::dict({{"command", "zobrel"}}); },
            [](const Fendix&) { return Value::dict({{"command", "fendix"}}); },
            [](const WebCashier& c) {
                Value command = Value::dict({{"command", "wappay"}, {"url", c.url}});
                // The member is left out when there are no params, which keeps that case apart
                // from params that are empty.
                if (c.params) command.set("params", *c.params);
                return command;
            },
            [](const Confirm& c) {
                return Value::dict({{"command", "confirm"},
                                    {"confirm_param", Value::dict({{"title", c.title},
                                                                   {"message", c.message},
                                                                   {"ok", c.ok},
                                                                   {"cancel", c.cancel},
                                                                   {"ok_action", c.okAction},
                                                                   {"cancel_action", c.cancelAction}})}});
            },
            [](const Exit&) { return Value::dict({{"command", "exit"}}); },
            [](const Download& c) { return Value::dict({{"command", "download"}, {"url", c.url}}); },
        },
        kind_);
}

}  // namespace tirel
