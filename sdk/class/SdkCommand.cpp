#include "sdk/class/SdkCommand.h"

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "platform/foundation/Percent.h"
#include "platform/foundation/Regex.h"

namespace tirel {

namespace {

constexpr std::string_view kSeparator = "://";

// Names in the order they are compared, matching SdkCommand::Kind.
constexpr std::array<std::pair<std::string_view, SdkCommand::Kind>, 13> kNames = {{
    {"login", SdkCommand::Kind::login},
    {"pay", SdkCommand::Kind::pay},
    {"center", SdkCommand::Kind::center},
    {"share", SdkCommand::Kind::share},
    {"zobrel", SdkCommand::Kind::zobrel},
    {"applePay", SdkCommand::Kind::applePay},
    {"changeServer", SdkCommand::Kind::changeServer},
    {"changeCdnVersion", SdkCommand::Kind::changeCdnVersion},
    {"changeStyleName", SdkCommand::Kind::changeStyleName},
    {"set", SdkCommand::Kind::set},
    {"open", SdkCommand::Kind::open},
    {"error", SdkCommand::Kind::error},
    {"exit", SdkCommand::Kind::exit},
}};

// The pages' command grammar: case-insensitive, "." matching line breaks. Each pattern is
// compiled once, on first use, and shared by every thread.
std::optional<platform::Regex> grammar(std::string_view pattern) {
    return platform::Regex::compile(pattern, {.caseInsensitive = true, .dotMatchesLineBreaks = true});
}
const std::optional<platform::Regex>& valuePattern() {
    static const auto regex = grammar("=([^&]+)");
    return regex;
}
const std::optional<platform::Regex>& pairPattern() {
    static const auto regex = grammar("([^&]+)=([^&]+)");
    return regex;
}
const std::optional<platform::Regex>& loginPattern() {
    static const auto regex = grammar("(open_id|timestamp|token|login_key)=([^&]+)");
    return regex;
}

void forEachMatch(const std::optional<platform::Regex>& regex, std::string_view text,
                  const std::function<void(const platform::Regex::MatchView&)>& visit) {
    if (regex) regex->forEach(text, visit);
}

std::string_view group(const platform::Regex::MatchView& match, size_t index) {
    return index < match.groups.size() ? match.groups[index].value_or(std::string_view()) : std::string_view();
}

std::string_view before(std::string_view text, char c) { return text.substr(0, text.find(c)); }

}  // namespace

SdkCommand::SdkCommand(std::string address, std::string name, Kind kind)
    : address_(std::move(address)), name_(std::move(name)), kind_(kind) {}

std::optional<SdkCommand> SdkCommand::parse(std::string_view address) {
    const size_t first = address.find(kSeparator);
    if (address.substr(0, first) != "sdk") return std::nullopt;

    std::string_view second;
    if (first != std::string_view::npos) {
        second = address.substr(first + kSeparator.size());
        second = second.substr(0, second.find(kSeparator));
    }
    const std::string_view name = before(before(second, '='), '?');

    Kind kind = Kind::unknown;
    for (const auto& [text, k] : kNames) {
        if (text == name) {
            kind = k;
            break;
        }
    }
    return SdkCommand(std::string(address), std::string(name), kind);
}

bool SdkCommand::closesPage() const {
    switch (kind_) {
        case Kind::login:
        case Kind::pay:
        case Kind::center:
        case Kind::share:
        case Kind::error:
        case Kind::exit:
            return true;
        default:
            return false;
    }
}

std::string SdkCommand::value() const {
    std::string_view last;
    forEachMatch(valuePattern(), address_, [&last](const platform::Regex::MatchView& match) { last = group(match, 1); });
    return std::string(last);
}

std::optional<std::string> SdkCommand::restAfterFirstEquals() const {
    const size_t equals = address_.find('=');
    if (equals == std::string::npos) return std::nullopt;
    return address_.substr(equals + 1);
}

std::optional<std::vector<SdkCommand::Pair>> SdkCommand::queryPairs() const {
    const size_t question = address_.find('?');
    if (question == std::string::npos) return std::nullopt;
    std::vector<Pair> pairs;
    forEachMatch(pairPattern(), std::string_view(address_).substr(question + 1),
                 [&pairs](const platform::Regex::MatchView& match) {
                     pairs.push_back({std::string(group(match, 1)), std::string(group(match, 2))});
                 });
    return pairs;
}

SdkCommand::LoginValues SdkCommand::loginValues() const {
    LoginValues values;
    forEachMatch(loginPattern(), address_, [&values](const platform::Regex::MatchView& match) {
        // The pattern ignores letter case, the keys do not: "OPEN_ID=x" is matched and dropped.
        const std::string_view key = group(match, 1);
        const std::string_view value = group(match, 2);
        if (key == "open_id") {
            values.openId = value;
        } else if (key == "token") {
            values.token = value;
        } else if (key == "timestamp") {
            values.timestamp = value;
        } else if (key == "login_key") {
            values.loginKey = value;
        }
    });
    return values;
}

std::optional<std::string> SdkCommand::order() const {
    const size_t first = address_.find('?');
    if (first == std::string::npos) return std::nullopt;
    const std::string_view rest = std::string_view(address_).substr(first + 1);
    return platform::Percent::decodeUtf8(before(rest, '?'));
}

}  // namespace tirel
