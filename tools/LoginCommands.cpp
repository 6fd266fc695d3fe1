// The login subcommand of tirel-tool: autologin-reply, which reads an automatic-login reply
// body with the SDK's own reader and prints what the SDK would take from it.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "sdk/class/AutoLoginReply.h"
#include "tools/CommandTable.h"

namespace tirel::tool {

namespace {

int autoLoginReplyCommand(const std::vector<std::string>& args) {
    if (!args.empty()) return usageError("autologin-reply takes no arguments; it reads the reply body on standard input");
    const std::string body((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (std::cin.bad()) {
        std::fprintf(stderr, "tirel-tool: could not read standard input\n");
        return 1;
    }

    const AutoLoginReply reply = AutoLoginReply::read(body);
    const AutoLoginReply::Values& values = reply.values();
    nlohmann::ordered_json out;
    out["success"] = reply.success();
    out["values"] = {{"cdn_version", values.cdnVersion}, {"new_server", values.newServer},
                     {"open_id", values.openId},         {"token", values.token},
                     {"timestamp", values.timestamp},    {"login_key", values.loginKey},
                     {"auto_login", values.autoLogin}};
    // The values come from a body checked to be UTF-8; replacing keeps a surprise from
    // ending the program with an exception.
    std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return 0;
}

}  // namespace

void addLoginCommands(CommandTable& table) {
    table["autologin-reply"] = {"autologin-reply < BODY", autoLoginReplyCommand};
}

}  // namespace tirel::tool
