#include "demo/SdkScreen.h"

#include <string_view>

#include <tirel/sdk/class/TirelViewController.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/WebView.h>

namespace tirel::demo {

namespace {

// The pay page's script contract: the SDK sets the message, then the fragment that shows the
// page's result view.
constexpr std::string_view kScriptHead = "(function(){Core.Data.success_msg='";
constexpr std::string_view kScriptTail = "';window.location.hash='#pay_result&force';})()";

}  // namespace

std::shared_ptr<TirelViewController> SdkScreen::openPage(platform::ViewController& root) {
    const auto tagged = root.view()->viewWithTag(kPageTag);
    if (!tagged) return nullptr;
    return std::dynamic_pointer_cast<TirelViewController>(tagged->owningController());
}

std::vector<std::shared_ptr<TirelViewController>> SdkScreen::pages(const platform::ViewController& root) {
    std::vector<std::shared_ptr<TirelViewController>> found;
    for (const auto& child : root.childViewControllers())
        if (auto page = std::dynamic_pointer_cast<TirelViewController>(child)) found.push_back(std::move(page));
    return found;
}

std::shared_ptr<platform::WebView> SdkScreen::webViewIn(const std::shared_ptr<platform::View>& view) {
    if (!view) return nullptr;
    if (auto webView = std::dynamic_pointer_cast<platform::WebView>(view)) return webView;
    for (const auto& subview : view->subviews())
        if (auto found = webViewIn(subview)) return found;
    return nullptr;
}

std::shared_ptr<platform::WebView> SdkScreen::webViewOf(TirelViewController& page) {
    return page.isViewLoaded() ? webViewIn(page.view()) : nullptr;
}

std::string SdkScreen::fileOf(const std::string& address) {
    const std::string path = address.substr(0, address.find_first_of("?#"));
    return path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
}

std::string SdkScreen::fragmentOf(const std::string& address) {
    const size_t hash = address.find('#');
    return hash == std::string::npos ? std::string() : address.substr(hash + 1);
}

std::optional<std::string> SdkScreen::successMessage(const std::string& script) {
    const std::string_view text(script);
    if (!text.starts_with(kScriptHead) || !text.ends_with(kScriptTail)) return std::nullopt;
    const std::string_view body = text.substr(kScriptHead.size(), text.size() - kScriptHead.size() - kScriptTail.size());
    std::string message;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            message.push_back(body[i]);
            continue;
        }
        const char escaped = body[++i];
        if (escaped == 'n') {
            message.push_back('\n');
        } else if (escaped == 'r') {
            message.push_back('\r');
        } else if (escaped == 'u' && body.substr(i + 1, 4) == "2028") {
            message += "\xE2\x80\xA8";
            i += 4;
        } else if (escaped == 'u' && body.substr(i + 1, 4) == "2029") {
            message += "\xE2\x80\xA9";
            i += 4;
        } else {
            message.push_back(escaped);
        }
    }
    return message;
}

}  // namespace tirel::demo
