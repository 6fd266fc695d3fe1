#include "pay/NSStringQZEX.h"

#include <string_view>
#include <vector>

#include "gateway/QZSecu.h"
#include "gateway/SecureRandom.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Percent.h"

namespace tirel {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

platform::Value NSStringQZEX::parseOrder(const std::optional<std::string>& order) {
    if (!order) return {};
    platform::Value::Dict entries;
    for (std::string_view piece : split(*order, '&')) {
        const auto parts = split(piece, '=');
        if (parts.size() < 2) continue;
        std::string value;
        for (char c : parts[1])
            if (c != '"') value.push_back(c);
        if (parts[0].empty() || value.empty()) continue;
        entries[std::string(parts[0])] = std::move(value);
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
