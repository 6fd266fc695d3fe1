// The digest commands of tirel-tool: md5, geometry and sign. Each runs the SDK manager's own
// code on a fresh in-memory platform.
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// Reads the whole text as a finite number, or gives nothing. "12.5" gives 12.5; "12pt" stops at
// "p" and is refused. The empty text needs its own test because strtod would leave end on the
// terminating zero, which looks like a complete read.
std::optional<double> parseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod reads "inf" and "nan" without a range error, so isfinite is what keeps them out.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Works as parseNumber does, in base 10 only: "0x1" stops at "x" and is refused.
std::optional<int> parseInteger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Where long has 64 bits, 3000000000 is read without ERANGE, and only the comparison with the
    // 32-bit limits keeps the cast below from changing the value.
    if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

// A fresh in-memory platform for one command.
platform::Platform& installPlatform() {
    platform::Platform::install(std::make_shared<platform::Platform>(platform::PlatformFactory::inMemory()));
    return *platform::Platform::current();
}

int md5Command(const Arguments& args) {
    if (args.rest().size() != 1) return usageError("md5 takes exactly one TEXT");
    std::printf("%s\n", TirelSDKMgr::md5(args.rest()[0]).c_str());
    return 0;
}

// Checks all the options before it installs a platform, sets the screen readings on that platform,
// then lets the manager compute and prints its results.
int geometryCommand(const Arguments& args) {
    if (!args.rest().empty()) return usageError("geometry takes no argument " + args.rest().front());
    for (const char* required : {"--width", "--height", "--orientation"})
        if (!args.has(required)) return usageError(std::string("geometry needs ") + required);

    // The loop above has made sure the three required options are present; value() is empty for an
    // option not given, and dereferencing it would be undefined.
    const auto width = parseNumber(*args.value("--width"));
    const auto height = parseNumber(*args.value("--height"));
    if (!width || !height) return usageError("--width and --height take numbers of points");
    const auto orientation = parseInteger(*args.value("--orientation"));
    if (!orientation) return usageError("--orientation takes an orientation code");
    std::optional<double> scale;
    // The assignment inside the condition is intended: without --scale the right side is not
    // evaluated and scale stays empty, "--scale 2" stores 2.0, and "--scale 2x" stores nothing and
    // ends in a usage error. --idiom is read the same way.
    if (args.has("--scale") && !(scale = parseNumber(*args.value("--scale"))))
        return usageError("--scale takes a number");
    std::optional<int> idiom;
    if (args.has("--idiom") && !(idiom = parseInteger(*args.value("--idiom"))))
        return usageError("--idiom takes an idiom code");

    platform::Platform& host = installPlatform();
    // The readings are put in place before initControll() runs, so that the geometry is computed
    // for this screen and not for the platform's initial one.
    host.application().mainScreen().setBounds(platform::Rect(0, 0, *width, *height));
    host.application().mainScreen().setScale(scale);
    host.application().setStatusBarOrientation(*orientation);
    host.device().setUserInterfaceIdiom(idiom);

    TirelSDKMgr& manager = TirelSDKMgr::getInstance();
    manager.initControll();

    // ordered_json keeps the order of insertion, so the keys print in the order the help text
    // shows.
    nlohmann::ordered_json out;
    out["scaleValue"] = manager.scaleValue();
    out["screenWidth"] = manager.screenWidth();
    out["screenHeight"] = manager.screenHeight();
    out["webViewWidth"] = manager.webViewWidth();
    out["webViewHeight"] = manager.webViewHeight();
    std::printf("%s\n", out.dump().c_str());
    return 0;
}

// An empty --role-name counts as none given, because value_or gives the same empty text for both.
int signCommand(const Arguments& args) {
    if (!args.has("--app-id") || !args.has("--app-key")) return usageError("sign needs --app-id and --app-key");
    const std::string roleName = args.value("--role-name").value_or("");
    std::vector<std::string> entries = args.rest();
    // entries[3] is the fourth entry, and the size test comes first so that it is not read from a
    // shorter list. With --role-name Ann, the entries a=1 b=2 c=3 role_name=Ann pass; without c=3
    // the list has three entries and is refused.
    if (!roleName.empty() && (entries.size() < 4 || entries[3] != "role_name=" + roleName))
        return usageError("with --role-name R the fourth entry must be role_name=R");

    installPlatform();
    TirelSDKMgr& manager = TirelSDKMgr::getInstance();
    // --ivc is handed on as an optional, so leaving it out differs from giving it an empty text.
    // The credentials are set before makeParams, which is not given them itself.
    manager.setCredentials(*args.value("--app-id"), *args.value("--app-key"), args.value("--ivc"));
    std::printf("%s\n", manager.makeParams(entries, roleName).c_str());
    return 0;
}

}  // namespace

// Assigning through the name replaces an entry already in the table, so a subcommand name must be
// unique across all the groups.
void addDigestCommands(CommandTable& table) {
    table["md5"] = {"md5 TEXT", "the MD5 digest of a text",
                    "Prints the 32 lower-case hex digits of the MD5 digest of TEXT's bytes, as the SDK\n"
                    "signs with it.",
                    {},
                    md5Command};
    table["geometry"] = {
        "geometry --width W --height H [--scale S] [--idiom N] --orientation O",
        "the web-view geometry the manager computes for a screen",
        "W and H are the screen size in points, S the scale and N the interface idiom (0 phone,\n"
        "1 tablet; left out: not reported by the platform), O the status-bar orientation code.\n"
        "Prints {\"scaleValue\",\"screenWidth\",\"screenHeight\",\"webViewWidth\",\"webViewHeight\"}.",
        {.valued = {"--width", "--height", "--scale", "--idiom", "--orientation"}, .flags = {}},
        geometryCommand};
    table["sign"] = {
        "sign --app-id A --app-key K [--ivc C] [--role-name R] [ENTRY...]",
        "the signed parameter list of this machine",
        "ENTRY is a \"key=value\" text; the entries come in the caller's order and, with\n"
        "--role-name R, the fourth is role_name=R. Prints the list with the standard entries of\n"
        "this machine and the signature, as the manager sends it.",
        {.valued = {"--app-id", "--app-key", "--ivc", "--role-name"}, .flags = {}},
        signCommand};
}

}  // namespace tirel::tool
