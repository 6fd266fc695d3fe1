// The digest commands of tirel-tool: md5, geometry and sign. Each runs the SDK manager's own
// code on a fresh in-memory platform.
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include "tools/CommandTable.h"

namespace tirel::tool {

namespace {

// Options given as "--name value", and the remaining arguments in order.
struct Arguments {
    std::map<std::string, std::string> options;
    std::vector<std::string> rest;
};

// Fails (with the usage error already written) on an unknown option, a missing value or an
// option given twice.
std::optional<Arguments> parseArguments(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                                        int& exitCode) {
    Arguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            parsed.rest.push_back(arg);
            continue;
        }
        bool known = false;
        for (const auto& name : valued) known = known || arg == name;
        if (!known) {
            exitCode = usageError("unknown option " + arg);
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            exitCode = usageError(arg + " needs a value");
            return std::nullopt;
        }
        if (!parsed.options.emplace(arg, args[i + 1]).second) {
            exitCode = usageError(arg + " given twice");
            return std::nullopt;
        }
        ++i;
    }
    return parsed;
}

std::optional<double> parseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int> parseInteger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

// A fresh in-memory platform for one command.
platform::Platform& installPlatform() {
    platform::Platform::install(std::make_shared<platform::Platform>(platform::PlatformFactory::inMemory()));
    return platform::Platform::current();
}

int md5Command(const std::vector<std::string>& args) {
    if (args.size() != 1) return usageError("md5 takes exactly one TEXT");
    std::printf("%s\n", TirelSDKMgr::md5(args[0]).c_str());
    return 0;
}

int geometryCommand(const std::vector<std::string>& args) {
    int exitCode = 0;
    const auto parsed = parseArguments(args, {"--width", "--height", "--scale", "--idiom", "--orientation"}, exitCode);
    if (!parsed) return exitCode;
    if (!parsed->rest.empty()) return usageError("geometry takes no argument " + parsed->rest.front());
    const auto& options = parsed->options;
    for (const char* required : {"--width", "--height", "--orientation"})
        if (!options.count(required)) return usageError(std::string("geometry needs ") + required);

    const auto width = parseNumber(options.at("--width"));
    const auto height = parseNumber(options.at("--height"));
    if (!width || !height) return usageError("--width and --height take numbers of points");
    const auto orientation = parseInteger(options.at("--orientation"));
    if (!orientation) return usageError("--orientation takes an orientation code");
    std::optional<double> scale;
    if (options.count("--scale") && !(scale = parseNumber(options.at("--scale"))))
        return usageError("--scale takes a number");
    std::optional<int> idiom;
    if (options.count("--idiom") && !(idiom = parseInteger(options.at("--idiom"))))
        return usageError("--idiom takes an idiom code");

    platform::Platform& host = installPlatform();
    host.application().mainScreen().setBounds(platform::Rect(0, 0, *width, *height));
    host.application().mainScreen().setScale(scale);
    host.application().setStatusBarOrientation(*orientation);
    host.device().setUserInterfaceIdiom(idiom);

    TirelSDKMgr& manager = TirelSDKMgr::getInstance();
    manager.initControll();

    nlohmann::ordered_json out;
    out["scaleValue"] = manager.scaleValue();
    out["screenWidth"] = manager.screenWidth();
    out["screenHeight"] = manager.screenHeight();
    out["webViewWidth"] = manager.webViewWidth();
    out["webViewHeight"] = manager.webViewHeight();
    std::printf("%s\n", out.dump().c_str());
    return 0;
}

int signCommand(const std::vector<std::string>& args) {
    int exitCode = 0;
    const auto parsed = parseArguments(args, {"--app-id", "--app-key", "--ivc", "--role-name"}, exitCode);
    if (!parsed) return exitCode;
    const auto& options = parsed->options;
    if (!options.count("--app-id") || !options.count("--app-key")) return usageError("sign needs --app-id and --app-key");
    const std::string roleName = options.count("--role-name") ? options.at("--role-name") : std::string();
    std::vector<std::string> entries = parsed->rest;
    if (!roleName.empty() && (entries.size() < 4 || entries[3] != "role_name=" + roleName))
        return usageError("with --role-name R the fourth entry must be role_name=R");
    std::optional<std::string> inviterCode;
    if (options.count("--ivc")) inviterCode = options.at("--ivc");

    installPlatform();
    TirelSDKMgr& manager = TirelSDKMgr::getInstance();
    manager.setCredentials(options.at("--app-id"), options.at("--app-key"), inviterCode);
    std::printf("%s\n", manager.makeParams(entries, roleName).c_str());
    return 0;
}

}  // namespace

void addDigestCommands(CommandTable& table) {
    table["md5"] = {"md5 TEXT", md5Command};
    table["geometry"] = {"geometry --width W --height H [--scale S] [--idiom N] --orientation O", geometryCommand};
    table["sign"] = {"sign --app-id A --app-key K [--ivc C] [--role-name R] [ENTRY...]", signCommand};
}

}  // namespace tirel::tool
