// The command subcommand of tirel-tool: what the SDK's web view controller does with a command
// address that the operator's own page navigates to. It runs the real controller on a fresh
// in-memory platform, with the operator's pay page as the document on show.
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/class/OperatorEndpoints.h"
#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/testing/ManualRunLoop.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/WebView.h>
#include "tools/CommandTable.h"
#include "tools/JsonOutput.h"
#include "tools/RecordingKeychain.h"
#include "tools/RecordingUserDefaults.h"

namespace tirel::tool {

namespace {

using ordered_json = nlohmann::ordered_json;

ordered_json textOrNull(const std::optional<std::string>& text) { return text ? ordered_json(*text) : ordered_json(); }

// Whether the text starts with a scheme and ":" (RFC 3986: a letter, then letters, digits, "+",
// "-" or "."), as every address does. The rest is read as the controller reads it, as text.
bool hasScheme(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

int commandCommand(const Arguments& args) {
    if (args.rest().size() != 1) return usageError("command takes exactly one URL");
    const std::string& address = args.rest()[0];
    if (!hasScheme(address)) return usageError("command: " + address + " is no URL (it has no scheme)");

    auto loop = std::make_shared<platform::ManualRunLoop>();
    platform::Platform::Services services = platform::PlatformFactory::inMemory(loop);
    auto defaults = std::make_shared<RecordingUserDefaults>(services.userDefaults);
    auto keychain = std::make_shared<RecordingKeychain>(services.keychain);
    services.userDefaults = defaults;
    services.keychain = keychain;
    auto webViews = std::make_shared<std::vector<std::shared_ptr<platform::WebView>>>();
    services.makeWebView = [make = services.makeWebView, webViews](const platform::Platform& platform) {
        webViews->push_back(make(platform));
        return webViews->back();
    };
    platform::Platform::install(std::make_shared<platform::Platform>(std::move(services)));
    platform::Platform& host = *platform::Platform::current();

    ordered_json notifications = ordered_json::array();
    for (const char* name : {tirelLoginNotification, tirelPaytNotification, tirelCenterNotification,
                             tirelShareNotification, tirelErrorNotification, tirelExitNotification}) {
        host.notificationCenter().addObserver(&notifications, name, nullptr,
                                              [&notifications](const platform::Notification& n) {
                                                  notifications.push_back(
                                                      {{"name", n.name}, {"object", textOrNull(n.object.textValue())}});
                                              });
    }

    TirelSDKMgr& manager = TirelSDKMgr::getInstance();
    std::optional<std::string> payOrder;
    manager.setZobrelHandler(
        [&payOrder](const std::string& order, const std::shared_ptr<TirelViewController>&) { payOrder = order; });

    auto parent = std::make_shared<platform::ViewController>();
    parent->view();
    const std::string page = OperatorEndpoints::pageAddress(manager.cdn_server_url(), manager.style_name(),
                                                            OperatorEndpoints::kPayPage, manager.cdn_version());
    manager.openUrl(parent, page);
    if (webViews->empty() || parent->childViewControllers().empty()) {
        return failure("command: the page could not be presented");
    }
    // The operator's page on show, without fetching it from a server.
    const std::shared_ptr<platform::WebView> webView = webViews->back();
    webView->loadHTMLString("<html><body></body></html>", page);
    loop->runUntilIdle();

    // The loop is not run again: an allowed address would only start loading, over the network.
    const bool allowed = webView->navigate(address);
    host.notificationCenter().removeObserver(&notifications);
    manager.setZobrelHandler(nullptr);  // it refers to payOrder, which ends with this function

    ordered_json out;
    out["allowed"] = allowed;
    out["closed"] = parent->childViewControllers().empty();
    out["notifications"] = notifications;
    out["defaults"] = ordered_json::object();
    for (const auto& [key, value] : defaults->changes())
        out["defaults"][key] = value ? textOrNull(value->textValue()) : ordered_json();
    out["keychain"] = ordered_json::object();
    for (const auto& [key, value] : keychain->changes()) out["keychain"][key] = textOrNull(value);
    out["opened"] = host.application().openedURLs();
    out["payOrder"] = textOrNull(payOrder);
    const TirelLoginInfo& record = TirelLoginInfo::getInstance();
    if (record.openId() || record.token() || record.timestamp()) {
        out["login"] = {{"openId", textOrNull(record.openId())},
                        {"token", textOrNull(record.token())},
                        {"timestamp", textOrNull(record.timestamp())}};
    } else {
        out["login"] = nullptr;
    }
    // Texts from the command line need not be UTF-8: such bytes print as U+FFFD.
    printJson(out);
    return 0;
}

}  // namespace

void addCommandCommands(CommandTable& table) {
    table["command"] = {"command URL", "what an SDK page does with a command address",
                        "Shows the operator's pay page in the SDK's web view controller, navigates it to URL\n"
                        "and prints what the controller did: {\"allowed\",\"closed\",\"notifications\",\n"
                        "\"defaults\",\"keychain\",\"opened\",\"payOrder\",\"login\"}. A text without a\n"
                        "scheme (\"sdk:\", \"http:\") is no URL: exit 2.",
                        {},
                        commandCommand};
}

}  // namespace tirel::tool
