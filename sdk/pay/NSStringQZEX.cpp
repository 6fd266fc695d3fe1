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
    for (const std::string& piece : platform::Text::split(*order, '&')) {
        const auto parts = platform::Text::split(piece, '=');
        if (parts.size() < 2) continue;
        std::string value;
        for (char c : parts[1])
            if (c != '"') value.push_back(c);
        if (parts[0].empty() || value.empty()) continue;
        entries[parts[0]] = std::move(value);
    }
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
