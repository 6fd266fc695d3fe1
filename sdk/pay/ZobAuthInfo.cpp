/*
 * Turns an authorisation record's optional fields into query text, under either of two sets of key
 * names.
 */
#include <tirel/sdk/pay/ZobAuthInfo.h>

namespace tirel {

namespace {

// An absent value drops its whole pair, while an empty one still gives "key="; values go in
// without percent-encoding.
std::string query(const char* appKey, const std::optional<std::string>& appID, const char* redirectKey,
                  const std::optional<std::string>& redirectUri, const char* partnerKey,
                  const std::optional<std::string>& pid) {
    std::string out;
    if (appID) out += std::string(appKey) + "=" + *appID;
    if (redirectUri) out += std::string("&") + redirectKey + "=" + *redirectUri;
    if (pid) out += std::string("&") + partnerKey + "=" + *pid;
    return out;
}

}  // namespace

// All three share one type, so swapped arguments still compile.
ZobAuthInfo::ZobAuthInfo(std::optional<std::string> appID, std::optional<std::string> pid,
                         std::optional<std::string> redirectUri) {
    setAppID(std::move(appID));
    setPid(std::move(pid));
    setRedirectUri(std::move(redirectUri));
}

// App ID "1" and pid "2" alone give "thirdpartyId=1&pid=2".
std::string ZobAuthInfo::description() const {
    return query("thirdpartyId", appID_, "redirectUri", redirectUri_, "pid", pid_);
}

std::string ZobAuthInfo::wapDescription() const {
    return query("app_id", appID_, "redirect_url", redirectUri_, "partner", pid_);
}

}  // namespace tirel
