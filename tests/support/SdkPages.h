#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tirel {
class TirelViewController;
}  // namespace tirel

namespace tirel::platform {
class ViewController;
class WebView;
}  // namespace tirel::platform

namespace tirel::testing {

// The SDK pages open on a game's view controller (its TirelViewController children), the
// oldest first.
std::vector<std::shared_ptr<TirelViewController>> sdkPages(const platform::ViewController& parent);
// The web view of an SDK page: the first web view in its view tree; nothing without one.
std::shared_ptr<platform::WebView> webViewOf(TirelViewController& page);
// The address the page's web view was last asked to load; empty before any load.
std::string requestedAddress(TirelViewController& page);

// A hosted page's address split at its first "#": the page itself and the signed list.
struct PageAddress {
    std::string page;
    std::string list;
};
PageAddress splitPageAddress(const std::string& address);
// The entries of a list, split at every "&", in order.
std::vector<std::string> listEntries(const std::string& list);
// Whether the list has an entry that begins with `key` and "=".
bool hasKey(const std::string& list, const std::string& key);

}  // namespace tirel::testing
