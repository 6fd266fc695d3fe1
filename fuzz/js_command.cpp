// The gateway's command texts ("js://..."), one command and a list joined by ";", checked
// against a second, plain reading of the command table written here from its rules: prefixes
// tested in order, arguments as the pieces between apostrophes, the download address between
// "(" and ")". For a list: the last routing command wins, a confirmation's actions are read as
// commands where they are ones, and the terminal identifier and client key stored in the
// in-memory platform are the last non-empty ones the updates gave.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/foundation/Value.h>
#include "sdk/gateway/GatewayCommand.h"
#include "sdk/gateway/GatewayRoute.h"
#include "sdk/gateway/ZobProcessor.h"
#include <tirel/sdk/settings.h>

#include "fuzz/QuietPlatform.h"
#include "fuzz/ModelText.h"

namespace {

using tirel::platform::Value;

using tirel::fuzzing::split;

Value modelCommand(std::string_view text) {
    const auto starts = [&](std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; };
    const std::vector<std::string> p = split(text, '\'');
    if (starts("js://update")) {
        if (p.size() != 7) return {};
        return Value::dict({{"command", "update_tid"}, {"tid", p[3]}, {"client_key", p[5]}});
    }
    if (starts("js://zobrel")) return Value::dict({{"command", "zobrel"}});
    if (starts("js://qel_app")) return Value::dict({{"command", "fendix"}});
    if (starts("js://wappay")) {
        if (p.size() == 5) return Value::dict({{"command", "wappay"}, {"url", p[1]}, {"params", p[3]}});
        if (p.size() == 3) return Value::dict({{"command", "wappay"}, {"url", p[1]}});
        return {};
    }
    if (starts("js://confirm")) {
        if (p.size() != 13) return {};
        return Value::dict({{"command", "confirm"},
                            {"confirm_param", Value::dict({{"title", p[1]},
                                                           {"message", p[3]},
                                                           {"ok", p[5]},
                                                           {"cancel", p[7]},
                                                           {"ok_action", p[9]},
                                                           {"cancel_action", p[11]}})}});
    }
    if (starts("js://exit")) return Value::dict({{"command", "exit"}});
    if (starts("js://download")) {
        const std::vector<std::string> parts = split(text, '(');
        const std::string url =
            parts.size() == 2 ? parts[1].substr(0, parts[1].find(')')) : tirel::Settings::shared().defaultDownloadUrl;
        return Value::dict({{"command", "download"}, {"url", url}});
    }
    return {};
}

struct ModelList {
    Value routing;
    std::optional<std::string> tid, clientKey;
};

ModelList modelList(std::string_view text) {
    ModelList model;
    for (const std::string& piece : split(text, ';')) {
        const Value d = modelCommand(piece);
        const std::string* name = d["command"].text();
        if (!name) continue;
        if (*name == "update_tid") {
            if (!d["tid"].text()->empty()) model.tid = *d["tid"].text();
            if (!d["client_key"].text()->empty()) model.clientKey = *d["client_key"].text();
        } else if (*name == "zobrel" || *name == "fendix" || *name == "wappay") {
            model.routing = d;
        } else if (*name == "confirm") {
            Value param = d["confirm_param"];
            for (const char* action : {"ok_action", "cancel_action"}) {
                const Value command = modelCommand(*param[action].text());
                if (!command.isNothing()) param.set(action, command);
            }
            model.routing = Value::dict({{"command", "confirm"}, {"confirm_param", param}});
        }
    }
    return model;
}

// The dictionary form of a command or a way, nothing for none.
template <class Typed>
Value dictionary(const std::optional<Typed>& typed) {
    return typed ? typed->toValue() : Value();
}

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tirel::fuzzing::installQuietPlatform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static tirel::ZobProcessor processor;
    auto& platform = *tirel::platform::Platform::current();
    platform.keychain().removeKey("tid");
    platform.userDefaults().removeObject("clientKey");

    check(dictionary(tirel::ZobProcessor::processJSCommand(text)) == modelCommand(text));
    const ModelList model = modelList(text);
    check(dictionary(processor.analyseJSCommand(text)) == model.routing);
    check(platform.keychain().stringForKey("tid") == model.tid);
    check(platform.userDefaults().stringForKey("clientKey") == model.clientKey);
    return 0;
}
