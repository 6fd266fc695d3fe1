#pragma once

#include <cstddef>
#include <string>

namespace tirel::platform {
class WebView;
}  // namespace tirel::platform

namespace tirel::demo {

// The scripts the demo itself runs in a page (the scripted player's taps and typing, its looks
// at the page), told apart from the SDK's: the web view keeps a list of every script run in
// it, and the timeline lists only those the SDK ran. The marks live with the web view (an
// attachment). Static functions; run-loop thread only.
class PlayerScripts {
public:
    // Runs `script` in the page as the demo's own; its completion value.
    static std::string run(platform::WebView& page, const std::string& script);
    // Whether the page's script number `index` (in WebView::scripts()) was the demo's own.
    static bool ran(const platform::WebView& page, size_t index);
};

}  // namespace tirel::demo
