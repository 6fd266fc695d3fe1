/*
 * Leads from a game's view controller to the SDK pages among its direct children, from a page to
 * its web view, and from there to the address requested last. The address can then be split into
 * page and list, and the list into entries. No state is kept between calls, so each lookup sees
 * the view tree as it is at that moment.
 */
#include "tests/support/SdkPages.h"

#include <tirel/sdk/class/TirelViewController.h>
#include "platform/foundation/Text.h"
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/WebView.h>

namespace tirel::testing {

namespace {

// Depth first, parent before children: one subview's whole branch is searched before the next
// subview. `view` must not be null, since its subviews are read.
std::shared_ptr<platform::WebView> firstWebView(const std::shared_ptr<platform::View>& view) {
    if (auto webView = std::dynamic_pointer_cast<platform::WebView>(view)) return webView;
    for (const auto& subview : view->subviews())
        if (auto found = firstWebView(subview)) return found;
    return nullptr;
}

}  // namespace

std::vector<std::shared_ptr<TirelViewController>> sdkPages(const platform::ViewController& parent) {
    std::vector<std::shared_ptr<TirelViewController>> pages;
    for (const auto& child : parent.childViewControllers())
        if (auto page = std::dynamic_pointer_cast<TirelViewController>(child)) pages.push_back(page);
    return pages;
}

std::shared_ptr<platform::WebView> webViewOf(TirelViewController& page) { return firstWebView(page.view()); }

std::string requestedAddress(TirelViewController& page) {
    const auto webView = webViewOf(page);
    // A page without a web view and a web view without a request both give an empty address.
    if (!webView) return {};
    const auto request = webView->request();
    return request ? request->url : std::string();
}

PageAddress splitPageAddress(const std::string& address) {
    const size_t hash = address.find('#');
    // Without "#" the whole address is the page. "a#b#c" gives "a" and "b#c", since only the first
    // "#" splits.
    if (hash == std::string::npos) return {address, {}};
    return {address.substr(0, hash), address.substr(hash + 1)};
}

std::vector<std::string> listEntries(const std::string& list) { return platform::Text::split(list, '&'); }

bool hasKey(const std::string& list, const std::string& key) {
    // With the "=" in the prefix, key "id" matches "id=1" but not "idx=1"; rfind from position 0
    // tests the entry's start alone.
    for (const auto& entry : listEntries(list))
        if (entry.rfind(key + "=", 0) == 0) return true;
    return false;
}

}  // namespace tirel::testing
