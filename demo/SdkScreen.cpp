/*
 * Finds SDK pages and their web views by walking the platform's controller and view trees, and
 * cuts page addresses into file name and fragment. The lookups keep nothing between calls, so each
 * answer reflects the trees as they are at that moment.
 */
#include "SdkScreen.h"

#include <string_view>

#include <tirel/sdk/class/TirelViewController.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/WebView.h>

#include <tirel/sandbox/OperatorPages.h>

namespace tirel::demo {

std::shared_ptr<TirelViewController> SdkScreen::openPage(platform::ViewController& root) {
    const auto tagged = root.view()->viewWithTag(kPageTag);
    if (!tagged) return nullptr;
    // The tag alone is not proof of a page: if the tagged view belongs to another kind of
    // controller, the cast gives null.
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
    // Depth first: a web view nested inside an earlier subview wins over one that is a later
    // sibling.
    for (const auto& subview : view->subviews())
        if (auto found = webViewIn(subview)) return found;
    return nullptr;
}

std::shared_ptr<platform::WebView> SdkScreen::webViewOf(TirelViewController& page) {
    return page.isViewLoaded() ? webViewIn(page.view()) : nullptr;
}

std::string SdkScreen::fileOf(const std::string& address) {
    // The query and fragment go first because they may hold slashes themselves: "a/b.html?u=/x"
    // must give "b.html", not "x". An address ending in "/" gives an empty name.
    const std::string path = address.substr(0, address.find_first_of("?#"));
    return path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
}

std::string SdkScreen::fragmentOf(const std::string& address) {
    const size_t hash = address.find('#');
    return hash == std::string::npos ? std::string() : address.substr(hash + 1);
}

std::optional<std::string> SdkScreen::successMessage(const std::string& script) {
    return sandbox::OperatorPages::resultMessage(script);
}

}  // namespace tirel::demo
