// The demo's record of what an SDK page receives: each command as the page's delegate is asked
// about it, before the delegate acts, shown without the values it carries; the delegate still
// decides every address.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "demo/CommandRecorder.h"
#include "demo/Timeline.h"
#include <tirel/platform/headless/HeadlessWebView.h>
#include "tests/support/TestPlatform.h"

namespace {

using namespace tirel;
using namespace tirel::demo;
using tirel::platform::UrlRequest;
using tirel::platform::WebView;

TEST(CommandRecorder, ShowsAnAddressWithoutItsValues) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"sdk://pay?msg=%E6%94%AF%E4%BB%98", "sdk://pay?msg"},
        {"sdk://login?open_id=u1&token=TK&timestamp=1&login_key=LK", "sdk://login?open_id&token&timestamp&login_key"},
        {"sdk://zobrel?partner%3D%222088%22%26seller%3D%22x%22?", "sdk://zobrel?<40 characters>"},
        {"sdklite://h5quit", "sdklite://h5quit"},
        {"sdk://exit#fragment=secret", "sdk://exit"},
        {"myapp://back/done?code=1#x", "myapp://back/done?code"},
        {"sdk://set?&&auto_login=1&", "sdk://set?auto_login"},
    };
    for (const auto& [address, shown] : cases) EXPECT_EQ(CommandRecorder::shown(address), shown) << address;
}

// Refuses every address but those of the page's own site, and notes how far the timeline
// had got when it was asked.
struct Delegate : platform::WebViewDelegate {
    Timeline* timeline = nullptr;
    std::vector<size_t> linesWhenAsked;
    bool shouldStartLoadWithRequest(WebView&, const UrlRequest& request, int) override {
        linesWhenAsked.push_back(timeline->events().size());
        return request.url.rfind("http://page.example/", 0) == 0;
    }
};

TEST(CommandRecorder, RecordsEachCommandAsItArrivesAndLeavesTheDecisionToTheDelegate) {
    Timeline timeline;
    auto delegate = std::make_shared<Delegate>();
    delegate->timeline = &timeline;
    auto page = platform::HeadlessWebView::create();
    page->setDelegate(delegate);
    CommandRecorder::install(*page, timeline, "SDK page pay.html");
    CommandRecorder::install(*page, timeline, "again");  // once per web view

    EXPECT_FALSE(page->navigate("sdk://pay?msg=secret-message"));
    EXPECT_TRUE(page->navigate("http://page.example/next")) << "the delegate's own answer";
    EXPECT_FALSE(page->navigate("https://elsewhere.example/?token=TK"));
    const auto events = timeline.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text, "SDK page pay.html receives sdk://pay?msg (link clicked)");
    EXPECT_EQ(delegate->linesWhenAsked.front(), 1u) << "told before the delegate acts on it";
    EXPECT_EQ(events[1].text, "SDK page pay.html receives https://elsewhere.example/?token (link clicked) and keeps the page");
    for (const auto& event : events) EXPECT_EQ(event.kind, EventKind::Received);

    // The page's delegate stays the page's: gone, the web view has none.
    delegate.reset();
    EXPECT_TRUE(page->navigate("sdk://exit"));
    EXPECT_EQ(timeline.events().back().text, "SDK page pay.html lets the page go to sdk://exit");
}

}  // namespace
