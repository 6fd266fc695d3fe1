#include "sdk/class/AutoLoginReply.h"

#include "platform/foundation/Regex.h"
#include "platform/foundation/Utf8.h"

namespace tirel {

namespace {

constexpr std::string_view kOpenIdKey = "\"open_id\":";
constexpr std::string_view kPattern =
    R"RE("(cdn_version|new_server|open_id|token|timestamp|login_key|auto_login)"\s?:\s?"?([\w\.:/]+)["\,\}]?)RE";

// The value that a key, written exactly so, sets; nothing for a key matched in another case.
std::string* slotFor(AutoLoginReply::Values& values, const std::string& key) {
    if (key == "cdn_version") return &values.cdnVersion;
    if (key == "new_server") return &values.newServer;
    if (key == "open_id") return &values.openId;
    if (key == "token") return &values.token;
    if (key == "timestamp") return &values.timestamp;
    if (key == "login_key") return &values.loginKey;
    if (key == "auto_login") return &values.autoLogin;
    return nullptr;
}

}  // namespace

AutoLoginReply AutoLoginReply::read(std::string_view body) {
    AutoLoginReply reply;
    if (!platform::Utf8::isValid(body) || body.find(kOpenIdKey) == std::string_view::npos) return reply;
    reply.carriesOpenIdKey_ = true;

    const auto regex = platform::Regex::compile(kPattern, {.caseInsensitive = true, .dotMatchesLineBreaks = true});
    if (!regex) return reply;
    for (const auto& match : regex->findAll(body)) {
        if (match.groups.size() < 3 || !match.groups[1] || !match.groups[2]) continue;
        std::string* slot = slotFor(reply.values_, *match.groups[1]);
        if (!slot) continue;
        *slot = *match.groups[2];
        if (slot == &reply.values_.cdnVersion) reply.carriesCdnVersion_ = true;
    }
    return reply;
}

}  // namespace tirel
