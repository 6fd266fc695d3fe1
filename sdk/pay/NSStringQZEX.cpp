#include "sdk/pay/NSStringQZEX.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "sdk/gateway/QZSecu.h"
#include "sdk/gateway/SecureRandom.h"
#include "platform/foundation/DictBuilder.h"
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/Percent.h>

namespace tirel {

namespace {

// An entry of the order: its key and its value as written, double quotes and all.
struct OrderEntry {
    std::string_view key, quoted;
};

// Hands `visit` every entry that counts: pieces split at "&", the key before the first "=", the
// value up to the next one, neither of them empty (the value once its quotes are gone). Each
// piece is read a byte at a time up to its second "=", past which only its end matters.
template <typename Visit>
void forEachOrderEntry(std::string_view order, Visit&& visit) {
    constexpr size_t kNone = std::string_view::npos;
    for (size_t start = 0;;) {
        size_t end = start, first = kNone, second = kNone;
        for (; end < order.size() && order[end] != '&'; ++end) {
            if (order[end] != '=') continue;
            if (first != kNone) {
                second = end;
                end = std::min(order.find('&', end), order.size());
                break;
            }
            first = end;
        }
        if (first != kNone && first != start) {
            const std::string_view quoted = order.substr(first + 1, (second != kNone ? second : end) - first - 1);
            if (quoted.find_first_not_of('"') != kNone) visit(OrderEntry{order.substr(start, first - start), quoted});
        }
        if (end >= order.size()) return;
        start = end + 1;
    }
}

platform::Value unquoted(const OrderEntry& entry) {
    std::string value;
    value.reserve(entry.quoted.size());
    for (char c : entry.quoted)
        if (c != '"') value.push_back(c);
    return platform::Value(std::move(value));
}

}  // namespace

platform::Value NSStringQZEX::parseOrder(const std::optional<std::string>& order) {
    if (!order) return {};
    size_t count = 0;
    forEachOrderEntry(*order, [&count](const OrderEntry&) { ++count; });
    platform::DictBuilder::Block<OrderEntry> entries;
    entries.reserve(count);
    forEachOrderEntry(*order, [&entries](const OrderEntry& entry) { platform::DictBuilder::add(entries, entry); });
    return platform::Value(platform::DictBuilder::build(entries, unquoted));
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
