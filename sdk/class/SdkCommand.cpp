#include "sdk/class/SdkCommand.h"

#include <array>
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

// Every match of `pattern` in `text`, case-insensitive with "." matching line breaks, as the
// pages' command grammar is defined. A pattern is compiled per use: commands are rare.
std::vector<platform::Regex::Match> findAll(std::string_view pattern, std::string_view text) {
    const auto regex = platform::Regex::compile(pattern, {.caseInsensitive = true, .dotMatchesLineBreaks = true});
    if (!regex) return {};
    return regex->findAll(text);
}

std::string group(const platform::Regex::Match& match, size_t index) {
    return index < match.groups.size() ? match.groups[index].value_or("") : std::string();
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
    const auto matches = findAll("=([^&]+)", address_);
    return matches.empty() ? std::string() : group(matches.back(), 1);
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
    for (const auto& match : findAll("([^&]+)=([^&]+)", std::string_view(address_).substr(question + 1)))
        pairs.push_back({group(match, 1), group(match, 2)});
    return pairs;
}

SdkCommand::LoginValues SdkCommand::loginValues() const {
    LoginValues values;
    for (const auto& match : findAll("(open_id|timestamp|token|login_key)=([^&]+)", address_)) {
        // The pattern ignores letter case, the keys do not: "OPEN_ID=x" is matched and dropped.
        const std::string key = group(match, 1);
        std::string value = group(match, 2);
        if (key == "open_id") {
            values.openId = std::move(value);
        } else if (key == "token") {
            values.token = std::move(value);
        } else if (key == "timestamp") {
            values.timestamp = std::move(value);
        } else if (key == "login_key") {
            values.loginKey = std::move(value);
        }
    }
    return values;
}

std::optional<std::string> SdkCommand::order() const {
    const size_t first = address_.find('?');
    if (first == std::string::npos) return std::nullopt;
    const std::string_view rest = std::string_view(address_).substr(first + 1);
    return platform::Percent::decodeUtf8(before(rest, '?'));
}

}  // namespace tirel
