// A hosted page's command address, read every way the page controller reads one, and checked
// against a second, plain reading of the command grammar written here from its rules: the
// name after "sdk://", the value (the last "=" run up to "&"), the rest after the first "=",
// the query pairs (the key greedy), the login values (keys matched without regard to letter
// case, kept only in lower case) and the zobrel order (percent-decoded as UTF-8). The
// pattern-based readings are compared on valid UTF-8 only: the grammar's patterns match
// characters, and text that is not UTF-8 can hold none.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Utf8.h"
#include "sdk/class/SdkCommand.h"

namespace {

using tirel::SdkCommand;
using Kind = SdkCommand::Kind;

void check(bool holds) {
    if (!holds) std::abort();
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

std::string_view before(std::string_view text, char c) { return text.substr(0, text.find(c)); }

std::string modelName(std::string_view address) {
    const size_t first = address.find("://");
    if (first == std::string_view::npos) return {};
    std::string_view second = address.substr(first + 3);
    second = second.substr(0, second.find("://"));
    return std::string(before(before(second, '='), '?'));
}

Kind modelKind(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, Kind>, 13> kTable = {{
        {"login", Kind::login},
        {"pay", Kind::pay},
        {"center", Kind::center},
        {"share", Kind::share},
        {"zobrel", Kind::zobrel},
        {"applePay", Kind::applePay},
        {"changeServer", Kind::changeServer},
        {"changeCdnVersion", Kind::changeCdnVersion},
        {"changeStyleName", Kind::changeStyleName},
        {"set", Kind::set},
        {"open", Kind::open},
        {"error", Kind::error},
        {"exit", Kind::exit},
    }};
    for (const auto& [text, kind] : kTable)
        if (text == name) return kind;
    return Kind::unknown;
}

// "=([^&]+)", every match in turn: within each "&" piece the first "=" that a character follows
// starts one, which runs to the piece's end. The last match's group.
std::string modelValue(std::string_view address) {
    std::string value;
    for (std::string_view piece : split(address, '&')) {
        const size_t equals = piece.find('=');
        if (equals != std::string_view::npos && equals + 1 < piece.size()) value = piece.substr(equals + 1);
    }
    return value;
}

// "([^&]+)=([^&]+)" after the first "?": within each "&" piece, the greedy key runs to the last
// "=" that has at least one character on either side.
std::optional<std::vector<SdkCommand::Pair>> modelPairs(std::string_view address) {
    const size_t question = address.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::vector<SdkCommand::Pair> pairs;
    for (std::string_view piece : split(address.substr(question + 1), '&')) {
        if (piece.size() < 3) continue;
        const size_t equals = piece.find_last_of('=', piece.size() - 2);
        if (equals == std::string_view::npos || equals == 0) continue;
        pairs.push_back({piece.substr(0, equals), piece.substr(equals + 1)});
    }
    return pairs;
}

// How many bytes at `at` spell `word` without regard to letter case, or 0. Caseless matching
// is Unicode's: "k" also matches the Kelvin sign, "s" the long s.
size_t caselessAt(std::string_view text, size_t at, std::string_view word) {
    size_t i = at;
    for (char c : word) {
        if (i < text.size() && (text[i] == c || (c >= 'a' && c <= 'z' && text[i] == c - 'a' + 'A'))) {
            ++i;
        } else if (c == 'k' && text.substr(i, 3) == "\xE2\x84\xAA") {
            i += 3;
        } else if (c == 's' && text.substr(i, 2) == "\xC5\xBF") {
            i += 2;
        } else {
            return 0;
        }
    }
    return i - at;
}

// "(open_id|timestamp|token|login_key)=([^&]+)", every match in turn, anywhere in the address.
SdkCommand::LoginValues modelLogin(std::string_view address) {
    static constexpr std::array<std::string_view, 4> kKeys = {"open_id", "timestamp", "token", "login_key"};
    SdkCommand::LoginValues values;
    for (size_t at = 0; at < address.size(); ++at) {
        for (std::string_view key : kKeys) {
            const size_t length = caselessAt(address, at, key);
            const size_t equals = at + length;
            if (length == 0 || equals + 1 >= address.size() || address[equals] != '=' || address[equals + 1] == '&')
                continue;
            const std::string_view written = address.substr(at, length);
            const size_t end = std::min(address.find('&', equals + 1), address.size());
            const std::string value(address.substr(equals + 1, end - equals - 1));
            if (written == "open_id") values.openId = value;
            if (written == "token") values.token = value;
            if (written == "timestamp") values.timestamp = value;
            if (written == "login_key") values.loginKey = value;
            at = end - 1;  // the next search starts where this match ended
            break;
        }
    }
    return values;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> modelOrder(std::string_view address) {
    const size_t question = address.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    const std::string_view piece = before(address.substr(question + 1), '?');
    std::string decoded;
    for (size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] != '%') {
            decoded.push_back(piece[i]);
            continue;
        }
        if (i + 2 >= piece.size() || hexValue(piece[i + 1]) < 0 || hexValue(piece[i + 2]) < 0) return std::nullopt;
        decoded.push_back(static_cast<char>(hexValue(piece[i + 1]) * 16 + hexValue(piece[i + 2])));
        i += 2;
    }
    if (!tirel::platform::Utf8::isValid(decoded)) return std::nullopt;
    return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view address(reinterpret_cast<const char*>(data), size);
    const auto command = SdkCommand::parse(address);
    check(command.has_value() == (address.substr(0, address.find("://")) == "sdk"));
    if (!command) return 0;
    check(command->address() == address);
    check(command->name() == modelName(address));
    check(command->kind() == modelKind(command->name()));
    const Kind kind = command->kind();
    check(command->closesPage() == (kind == Kind::login || kind == Kind::pay || kind == Kind::center ||
                                    kind == Kind::share || kind == Kind::error || kind == Kind::exit));
    const size_t equals = address.find('=');
    check(command->restAfterFirstEquals() ==
          (equals == std::string_view::npos ? std::nullopt : std::optional<std::string>(address.substr(equals + 1))));
    check(command->order() == modelOrder(address));

    const auto value = command->value();
    const auto pairs = command->queryPairs();
    const auto login = command->loginValues();
    if (!tirel::platform::Utf8::isValid(address)) return 0;
    check(value == modelValue(address));
    check(pairs == modelPairs(address));
    check(login == modelLogin(address));
    return 0;
}
