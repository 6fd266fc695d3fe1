/*
 * Tells the demo's scripts from the SDK's by their positions in the web view's script list, kept
 * as a set of indices attached to the view.
 */
#include "PlayerScripts.h"

#include <memory>
#include <set>

#include <tirel/platform/uikit/WebView.h>

namespace tirel::demo {

namespace {

constexpr const char* kAttachment = "player-scripts";

}  // namespace

std::string PlayerScripts::run(platform::WebView& page, const std::string& script) {
    auto marks = page.attachmentAs<std::set<size_t>>(kAttachment);
    if (!marks) {
        marks = std::make_shared<std::set<size_t>>();
        page.setAttachment(kAttachment, marks);
    }
    // Taken before the run, the size is the index this script will get: with 3 scripts listed, 3.
    marks->insert(page.scripts().size());
    return page.evaluateJavaScript(script);
}

bool PlayerScripts::ran(const platform::WebView& page, size_t index) {
    const auto marks = page.attachmentAs<std::set<size_t>>(kAttachment);
    return marks && marks->count(index) > 0;
}

}  // namespace tirel::demo
