#pragma once

#include <string>
#include <string_view>

namespace tirel {

// The addresses the operator's CDN and SDK server receive, built from the manager's
// configuration and a signed parameter list. Pure functions on texts; any thread. The results
// carry signed lists (login keys, passwords): they are never logged.
class OperatorEndpoints {
public:
    // Page files of the hosted pages, in the style folder.
    static constexpr std::string_view kLoginPage = "login.html";
    static constexpr std::string_view kCenterPage = "center.html";
    static constexpr std::string_view kPayPage = "pay.html";
    static constexpr std::string_view kSharePage = "share.html";
    // Body of every event report.
    static constexpr std::string_view kEventLogBody = "type=focus-c";

    // CDN base, "/static/", style folder, "/", page file, "?", CDN version:
    // "http://cdn.x/static/sdk/pay.html?201504211".
    static std::string pageAddress(std::string_view cdnBase, std::string_view styleName, std::string_view page,
                                   std::string_view cdnVersion);
    // A page address with its signed list as the fragment: "%@#%@".
    static std::string pageWithParams(std::string_view pageAddress, std::string_view signedList);
    // The automatic-login GET: "%@/sdk/login/json?%@" with the server base and the signed list,
    // the whole text escaped once more as the signed list's values are (a "%" becomes %25).
    static std::string autoLoginAddress(std::string_view serverBase, std::string_view signedList);
    // The event-report POST: "%@/service/log", "?", the signed list.
    static std::string eventLogAddress(std::string_view serverBase, std::string_view signedList);
};

}  // namespace tirel
