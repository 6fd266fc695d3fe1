#pragma once

#include <string>
#include <string_view>

namespace tirel {

// What the operator's SDK server answered to an automatic login, read the way the SDK reads
// it: not as JSON, but with a pattern that picks the seven known keys out of the body.
//
// The body counts only when it contains the text "open_id": (the key in double quotes directly
// followed by a colon). Then every match of
//   "(cdn_version|new_server|open_id|token|timestamp|login_key|auto_login)"\s?:\s?"?([\w\.:/]+)["\,\}]?
// (case-insensitive, "." matching line breaks) is taken in order: a key written in exactly that
// letter case sets its value, a later match overriding an earlier one. A value is one or more
// letters, digits, underscores, dots, colons or slashes and ends before any other character, so
// a token "ab-cd" reads as "ab". The login succeeded when the open id is not empty.
//
// A value type; pure functions of the text; any thread. The values carry a login key and a
// token: never log them.
class AutoLoginReply {
public:
    // Each starts as the empty text and stays so when the body does not carry the key.
    struct Values {
        std::string cdnVersion;
        std::string newServer;
        std::string openId;
        std::string token;
        std::string timestamp;
        std::string loginKey;
        std::string autoLogin;
        bool operator==(const Values&) const = default;
    };

    // Reads a body as received; one that is not valid UTF-8 text carries nothing.
    static AutoLoginReply read(std::string_view body);

    // Whether the body contains "open_id": at all; without it nothing else is read.
    bool carriesOpenIdKey() const { return carriesOpenIdKey_; }
    // Whether a cdn_version member was matched; its value (possibly overridden by a later one)
    // is values().cdnVersion. The manager applies it at once, also when the login fails.
    bool carriesCdnVersion() const { return carriesCdnVersion_; }
    // Whether the reply logs the account in: it carries the key and a non-empty open id.
    bool success() const { return carriesOpenIdKey_ && !values_.openId.empty(); }
    const Values& values() const { return values_; }

private:
    Values values_;
    bool carriesOpenIdKey_ = false;
    bool carriesCdnVersion_ = false;
};

}  // namespace tirel
