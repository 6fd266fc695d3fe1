#include "sdk/pay/NSStringQZEX.h"

#include "sdk/gateway/QZSecu.h"
#include "sdk/gateway/SecureRandom.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Percent.h"
#include "platform/foundation/Text.h"

namespace tirel {

platform::Value NSStringQZEX::parseOrder(const std::optional<std::string>& order) {
    if (!order) return {};
    platform::Value::Dict entries;
    platform::Text::forEachPiece(*order, '&', [&entries](std::string_view piece) {
        // The key is the text before the first "=", the value the text up to the next one.
        const size_t equals = piece.find('=');
        if (equals == std::string_view::npos) return;
        const std::string_view key = piece.substr(0, equals);
        const std::string_view quoted = piece.substr(equals + 1, piece.find('=', equals + 1) - equals - 1);
        std::string value;
        for (char c : quoted)
            if (c != '"') value.push_back(c);
        if (key.empty() || value.empty()) return;
        entries[std::string(key)] = std::move(value);
    });
    return platform::Value(std::move(entries));
}

std::string NSStringQZEX::urlStrWithUnencode(const std::string& text) { return platform::Percent::escapeComponent(text); }

std::string NSStringQZEX::randomNumWithCount(uint64_t count) {
    if constexpr (sizeof(size_t) < sizeof(uint64_t)) {
        if (count > static_cast<uint64_t>(static_cast<size_t>(-1))) return {};
    }
    return SecureRandom::shared().text(std::string_view(kSourceString, 36), static_cast<size_t>(count)).value_or("");
}

platform::Value NSStringQZEX::objectWithString(const std::optional<std::string>& text) {
    if (!text) return {};
    auto value = platform::Json::parse(*text, platform::Json::TopLevel::ContainerOnly);
    return value ? std::move(*value) : platform::Value();
}

}  // namespace tirel
