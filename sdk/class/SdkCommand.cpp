#include "sdk/class/SdkCommand.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <tirel/platform/foundation/Percent.h>
#include "platform/foundation/Utf8.h"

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

// The pages' command grammar is three patterns, "=([^&]+)", "([^&]+)=([^&]+)" and
// "(open_id|timestamp|token|login_key)=([^&]+)" (case-insensitive, "." matching line breaks).
// They only look for "=", "&" and a few fixed words, so the readers below find exactly their
// matches with plain scans, without a search and a callback per match. As with any search of
// the platform's expressions, text that is not valid UTF-8 matches nothing.

// A match of "([^&]+)" never crosses an "&" and a search resumes where a match ended, so every
// piece between "&"s is read on its own. Hands `visit` the pair of every piece that has one, in
// one pass over the bytes: the key runs to the last "=" with a character before and after it
// (the piece's last "=", or the one before when that ends the piece).
template <typename Visit>
void forEachQueryPair(std::string_view query, Visit&& visit) {
    constexpr size_t kNone = std::string_view::npos;
    size_t start = 0, last = kNone, beforeLast = kNone;
    for (size_t i = 0; i <= query.size(); ++i) {
        if (i == query.size() || query[i] == '&') {
            const size_t equals = last != kNone && last + 1 < i ? last : beforeLast;
            if (equals != kNone && equals > start)
                visit(SdkCommand::Pair{query.substr(start, equals - start), query.substr(equals + 1, i - equals - 1)});
            start = i + 1;
            last = beforeLast = kNone;
        } else if (query[i] == '=') {
            beforeLast = last;
            last = i;
        }
    }
}

// The login keys in the order the pattern tries them, with the member each one sets.
constexpr std::array<std::pair<std::string_view, std::string SdkCommand::LoginValues::*>, 4> kLoginKeys = {{
    {"open_id", &SdkCommand::LoginValues::openId},
    {"timestamp", &SdkCommand::LoginValues::timestamp},
    {"token", &SdkCommand::LoginValues::token},
    {"login_key", &SdkCommand::LoginValues::loginKey},
}};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The bytes of `key` (lower case) written at `at` without regard to letter case, as the
// expressions compare: their case folding also lets U+212A KELVIN SIGN stand for "k" and U+017F
// LATIN SMALL LETTER LONG S for "s". 0 when the key is not written there.
size_t caselessKeyAt(std::string_view text, size_t at, std::string_view key) {
    constexpr std::string_view kKelvin = "\xE2\x84\xAA", kLongS = "\xC5\xBF";
    size_t i = at;
    for (char c : key) {
        if (i < text.size() && asciiLower(text[i]) == c) {
            ++i;
        } else if (c == 'k' && text.substr(i, kKelvin.size()) == kKelvin) {
            i += kKelvin.size();
        } else if (c == 's' && text.substr(i, kLongS.size()) == kLongS) {
            i += kLongS.size();
        } else {
            return 0;
        }
    }
    return i - at;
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
    const std::string_view text = address_;
    if (!platform::Utf8::isValid(text)) return {};
    // The match of a piece between "&"s starts at its first "=", when a character follows it,
    // and runs to the piece's end. The last match is in the last piece that has one.
    for (size_t end = text.size();;) {
        const size_t separator = end == 0 ? std::string_view::npos : text.rfind('&', end - 1);
        const size_t start = separator == std::string_view::npos ? 0 : separator + 1;
        const std::string_view piece = text.substr(start, end - start);
        if (const size_t equals = piece.find('='); equals != std::string_view::npos && equals + 1 < piece.size())
            return std::string(piece.substr(equals + 1));
        if (separator == std::string_view::npos) return {};
        end = separator;
    }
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
    const std::string_view query = std::string_view(address_).substr(question + 1);
    if (!platform::Utf8::isValid(query)) return pairs;
    // A pair takes at least four bytes with its "&": room for that many is reserved, so that
    // the pairs are written once, without the vector growing; the kernel hands out only the
    // pages that are written. Much room left over is given back.
    pairs.reserve(query.size() / 4 + 1);
    forEachQueryPair(query, [&pairs](const Pair& pair) { pairs.push_back(pair); });
    if (pairs.size() < pairs.capacity() / 2) pairs.shrink_to_fit();
    return pairs;
}

SdkCommand::LoginValues SdkCommand::loginValues() const {
    LoginValues values;
    const std::string_view text = address_;
    if (!platform::Utf8::isValid(text)) return values;
    // A match is a key, "=" and a value of at least one character up to the next "&"; the next
    // search starts after it. A key matched in another letter case takes its text up as well,
    // but sets nothing.
    for (size_t at = 0; at < text.size();) {
        size_t end = 0;
        for (const auto& [key, member] : kLoginKeys) {
            const size_t length = caselessKeyAt(text, at, key);
            if (length == 0) continue;
            const size_t equals = at + length;
            if (equals + 1 < text.size() && text[equals] == '=' && text[equals + 1] != '&') {
                end = std::min(text.find('&', equals + 1), text.size());
                if (text.substr(at, length) == key) values.*member = text.substr(equals + 1, end - equals - 1);
            }
            break;  // the keys differ in their first two letters: no other one is written here
        }
        at = end != 0 ? end : at + 1;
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
