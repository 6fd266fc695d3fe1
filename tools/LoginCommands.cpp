// The login subcommand of tirel-tool: autologin-reply, which reads an automatic-login reply
// body with the SDK's own reader and prints what the SDK would take from it.
#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "sdk/class/AutoLoginReply.h"
#include "platform/foundation/Utf8.h"
#include "tools/CommandTable.h"
#include "tools/JsonOutput.h"

namespace tirel::tool {

namespace {

int autoLoginReplyCommand(const Arguments& args) {
    if (!args.rest().empty())
        return usageError("autologin-reply takes no arguments; it reads the reply body on standard input");
    const std::string body((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (std::cin.bad()) return failure("autologin-reply: could not read standard input");

    const AutoLoginReply reply = AutoLoginReply::read(body);
    const AutoLoginReply::Values& values = reply.values();
    nlohmann::ordered_json out;
    out["success"] = reply.success();
    out["values"] = {{"cdn_version", values.cdnVersion}, {"new_server", values.newServer},
                     {"open_id", values.openId},         {"token", values.token},
                     {"timestamp", values.timestamp},    {"login_key", values.loginKey},
                     {"auto_login", values.autoLogin}};
    printJson(out);
    // A body the SDK reads nothing from is no reply at all; a reply with an empty open id is
    // one that says the login failed.
    if (!platform::Utf8::isValid(body)) return failure("autologin-reply: the body is not UTF-8 text");
    if (!reply.carriesOpenIdKey())
        return failure("autologin-reply: the body is not an automatic-login reply (it has no \"open_id\": key)");
    return 0;
}

}  // namespace

void addLoginCommands(CommandTable& table) {
    table["autologin-reply"] = {
        "autologin-reply < BODY", "how an automatic-login reply body is read",
        "Reads an automatic-login reply body on standard input as the SDK does and prints\n"
        "{\"success\":bool,\"values\":{...}} with the seven values it takes; exit 1 when the body\n"
        "is no reply at all (not UTF-8, or without the \"open_id\": key).",
        {},
        autoLoginReplyCommand};
}

}  // namespace tirel::tool
