#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirel {

// One command address with the scheme "sdk", as a hosted page navigates to it
// ("sdk://pay?msg=done"). The address is read as text, never through a URL parser:
// "sdk://changeServer=http://a.b:8080" is no well-formed URL, yet a command. Gives the
// command's name, which of the thirteen commands it names, and the ways its argument is
// read. Every value comes as the address writes it, not percent-decoded, except the order.
// A value type; pure functions of the text; any thread.
class SdkCommand {
public:
    // The commands, in the order the name is compared with them; `unknown` for any other name.
    enum class Kind {
        login,
        pay,
        center,
        share,
        zobrel,
        applePay,
        changeServer,
        changeCdnVersion,
        changeStyleName,
        set,
        open,
        error,
        exit,
        unknown
    };

    // The login command's values; each is the empty text when the address carries none.
    struct LoginValues {
        std::string openId;
        std::string token;
        std::string timestamp;
        std::string loginKey;
        bool operator==(const LoginValues&) const = default;
    };

    // One query pair: views into address(), valid as long as the command is neither changed
    // nor destroyed.
    struct Pair {
        std::string_view key;
        std::string_view value;
        bool operator==(const Pair&) const = default;
    };

    // The command of an "sdk" address; nothing for any other address. An address is an "sdk"
    // address when the text before its first "://" (all of it when there is none) is exactly
    // "sdk": letter case matters, so "SDK://login" is an ordinary address.
    static std::optional<SdkCommand> parse(std::string_view address);

    const std::string& address() const { return address_; }
    // The text after the first "://", up to a further "://", cut at its first "=" and then at
    // its first "?": "login" for "sdk://login?open_id=1", "changeServer" for
    // "sdk://changeServer=abc".
    const std::string& name() const { return name_; }
    // The first of the commands whose name equals name(), case-sensitively.
    Kind kind() const { return kind_; }
    // Whether carrying out the command ends the page: login, pay, center, share, error, exit.
    bool closesPage() const;

    // The command's value: the first group of the last match of "=([^&]+)" in the whole
    // address, or the empty text without a match. "done" for "sdk://pay?status=ok&msg=done",
    // "a=b" for "sdk://pay?msg=a=b".
    std::string value() const;
    // Everything after the first "=" of the address; nothing when it has no "=".
    std::optional<std::string> restAfterFirstEquals() const;
    // The matches of "([^&]+)=([^&]+)" in the text after the first "?", in order; nothing when
    // the address has no "?". The key is greedy: "a=b=c" gives the key "a=b" and the value "c".
    // The pairs point into address(): one vector of views, however many there are.
    std::optional<std::vector<Pair>> queryPairs() const;
    // The matches of "(open_id|timestamp|token|login_key)=([^&]+)" in the whole address,
    // without regard to letter case; a match counts only when its key is written in lower
    // case, and a later one overrides an earlier one. The key may end a longer one
    // ("myopen_id=1" gives the open id 1).
    LoginValues loginValues() const;
    // The zobrel command's order: the text between the first and the second "?" (or the end),
    // percent-decoded as UTF-8. Nothing when the address has no "?" or that text does not
    // decode (a broken escape, bytes that are not UTF-8).
    std::optional<std::string> order() const;

private:
    SdkCommand(std::string address, std::string name, Kind kind);

    std::string address_;
    std::string name_;
    Kind kind_;
};

}  // namespace tirel
