/*
 * Picks the known values out of an automatic login's reply by pattern matching. The body must
 * first pass the UTF-8 and key checks; then the shared pattern runs over it, and slotFor() turns
 * each matched key into the member to fill.
 */
#include "sdk/class/AutoLoginReply.h"

#include <optional>

#include "platform/foundation/Regex.h"
#include "platform/foundation/Utf8.h"

namespace tirel {

namespace {

constexpr std::string_view kOpenIdKey = "\"open_id\":";
constexpr std::string_view kPattern =
    R"RE("(cdn_version|new_server|open_id|token|timestamp|login_key|auto_login)"\s?:\s?"?([\w\.:/]+)["\,\}]?)RE";

// The value that a key, written exactly so, sets; nothing for a key matched in another case.
std::string* slotFor(AutoLoginReply::Values& values, std::string_view key) {
    if (key == "cdn_version") return &values.cdnVersion;
    if (key == "new_server") return &values.newServer;
    if (key == "open_id") return &values.openId;
    if (key == "token") return &values.token;
    if (key == "timestamp") return &values.timestamp;
    if (key == "login_key") return &values.loginKey;
    if (key == "auto_login") return &values.autoLogin;
    return nullptr;
}

// Compiled once, on first use, and shared by every thread.
const std::optional<platform::Regex>& replyPattern() {
    // A pattern that fails to compile is remembered as nothing too, so it is not tried again.
    static const auto regex = platform::Regex::compile(kPattern, {.caseInsensitive = true, .dotMatchesLineBreaks = true});
    return regex;
}

}  // namespace

AutoLoginReply AutoLoginReply::read(std::string_view body) {
    AutoLoginReply reply;
    if (!platform::Utf8::isValid(body) || body.find(kOpenIdKey) == std::string_view::npos) return reply;
    reply.carriesOpenIdKey_ = true;

    const auto& regex = replyPattern();
    // Without a pattern the reply still reports the key as present, but success() is false because
    // the open id stays empty.
    if (!regex) return reply;
    regex->forEach(body, [&reply](const platform::Regex::MatchView& match) {
        if (match.groups.size() < 3 || !match.groups[1] || !match.groups[2]) return;
        std::string* slot = slotFor(reply.values_, *match.groups[1]);
        // The pattern ignores letter case but slotFor() does not, so "Token" matches and sets
        // nothing.
        if (!slot) return;
        *slot = *match.groups[2];
        // Stays set when a later match replaces the value.
        if (slot == &reply.values_.cdnVersion) reply.carriesCdnVersion_ = true;
    });
    return reply;
}

}  // namespace tirel
