#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tirel {
class TirelViewController;
}  // namespace tirel

namespace tirel::platform {
class View;
class ViewController;
class WebView;
}  // namespace tirel::platform

namespace tirel::demo {

// Reads what the SDK has put on the game's screen, the way the game and the pages see it.
// Stateless; run-loop thread only.
class SdkScreen {
public:
    // The tag of an SDK page's root view.
    static constexpr int kPageTag = 10001;

    // The SDK page open on the game's root controller: the first view tagged kPageTag under
    // the root controller's view, whose controller is an SDK page. Nothing when none is open.
    static std::shared_ptr<TirelViewController> openPage(platform::ViewController& root);
    // Every SDK page that is a child of the root controller, the oldest first.
    static std::vector<std::shared_ptr<TirelViewController>> pages(const platform::ViewController& root);
    // The first web view in a view tree.
    static std::shared_ptr<platform::WebView> webViewIn(const std::shared_ptr<platform::View>& view);
    // The web view of a page whose view is loaded; nothing otherwise (never loads the view).
    static std::shared_ptr<platform::WebView> webViewOf(TirelViewController& page);
    // The file an address names: "login.html" for ".../static/sdk/login.html?v#list".
    static std::string fileOf(const std::string& address);
    // What follows the first "#" of an address (a page's signed list); empty without one.
    static std::string fragmentOf(const std::string& address);
    // The message of the SDK's result script, as the pay page reads it from
    // Core.Data.success_msg (the script's escapes undone); nothing for any other script.
    static std::optional<std::string> successMessage(const std::string& script);
};

}  // namespace tirel::demo
