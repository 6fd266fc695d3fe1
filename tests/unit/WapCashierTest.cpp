// The web cashier: opening, the agreed addresses that close it, the quit sequence, the toolbar
// and the simulated load progress, and the console's cashier-query.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/cashier_ui/ZobH5WapViewToolbar.h"
#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include "platform/foundation/FileBundle.h"
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/net/HttpClient.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/platform/uikit/Screen.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sdk/settings.h>
#include "tests/support/CommandRunner.h"
#include "tests/support/TestPlatform.h"

namespace {

using namespace tirel;
using namespace tirel::platform;
using tirel::testing::currentPlatform;
using tirel::testing::manualLoop;

// Drives the web cashier through a whole visit and watches the screen, the requests and the result
// handed to the merchant. The fixture replaces the HTTP client with one that holds requests, so a
// test decides when a page load ends, and it collects results in one list. After opening, the loop
// has to run once before the toolbar, the progress bar and the request exist. A quit starts a
// slide-out, so its result arrives after the clock has been advanced. The later tests look at the
// toolbar on its own and at the query parser through the console tool.
Application& app() { return currentPlatform().application(); }

// An HTTP client that answers only when the test says so, so that a page load stays in flight
// for as long as the test needs. Nothing leaves the machine.
class HeldHttpClient : public HttpClient {
public:
    struct Pending {
        HttpRequest request;
        Callback callback;
    };
    // Requests in the order they were sent. Answered ones stay in the list, so an index remains
    // valid until a test clears it.
    std::vector<Pending> pending;

    // Only stores the request. Its callback runs when a test calls answer(), and not at all if the
    // test does not.
    std::shared_ptr<HttpRequestHandle> send(HttpRequest request, Callback callback) override {
        pending.push_back({std::move(request), std::move(callback)});
        return std::make_shared<NoCancel>();
    }
    // A blocking call could not wait for the test to answer it, so it fails at once with a
    // connection error.
    HttpOutcome sendSync(const HttpRequest&) override {
        return {std::nullopt, Error(url_error::kDomain, url_error::kCannotConnectToHost, "no network in this test")};
    }
    // Answers the request on the run loop, as the real client does; `finalUrl` is where its
    // redirects ended (none: the request's own address).
    void answer(size_t index, std::string body, std::optional<std::string> finalUrl = std::nullopt) {
        HttpResponse response;
        response.status = 200;
        // The at() call throws for an index that was not requested, so a wrong assumption about
        // the number of requests ends the test instead of reading past the list.
        response.url = finalUrl.value_or(pending.at(index).request.url);
        response.body = std::move(body);
        // Copied out, because the list may grow or be cleared before the posted task runs.
        Callback callback = pending.at(index).callback;
        currentPlatform().runLoop().post([callback, response] { callback(HttpOutcome{response, std::nullopt}); });
    }

private:
    // Cancelling changes nothing here: the request stays in the list and can still be answered
    // afterwards.
    struct NoCancel : HttpRequestHandle {
        void cancel() override {}
    };
};

constexpr const char* kPage = "http://pay.zobrel.example/cashier?order=42";
// A page address the headless web view fails at once (a scheme it does not fetch).
constexpr const char* kFailingPage = "zobtest://cashier";
constexpr const char* kPrefix = "myapp://back";

struct WapCashier : ::testing::Test {
    // Shared with the platform services, so that a test can look at the same pending list the
    // cashier's web view fills.
    std::shared_ptr<HeldHttpClient> http = std::make_shared<HeldHttpClient>();
    std::shared_ptr<Window> window;
    // Every result delivered through the callback that open() installs, in order. An empty list
    // means that the merchant has heard nothing.
    std::vector<Value> results;

    void SetUp() override {
        // The services are replaced before the window is made, so whatever is created from here on
        // uses the held client and the fixture pictures.
        tirel::testing::replaceServices([&](Platform::Services& services) {
            services.httpClient = http;
            services.bundle = std::make_shared<FileBundle>(
                std::filesystem::path(TIREL_SOURCE_DIR) / "tests/fixtures/bundle", services.log);
        });
        window = Window::create();
        window->makeKeyAndVisible();
    }

    // What the route does: make the cashier, ask for its view and put it on the first window.
    std::shared_ptr<ZobWapPayViewController> open(const std::string& url = kPage,
                                                  std::optional<std::string> prefix = std::string(kPrefix)) {
        auto cashier = ZobWapPayViewController::create(url, std::move(prefix),
                                                       [this](const Value& result) { results.push_back(result); });
        // The window holds the view but not the controller. The caller has to keep the returned
        // pointer for as long as the cashier should react.
        window->addSubview(cashier->view());
        return cashier;
    }

    // Runs the load start (and a failure of a failing page) that the web view reports.
    std::shared_ptr<ZobWapPayViewController> openAndStart(const std::string& url = kPage) {
        auto cashier = open(url);
        // The load start is reported on the loop, and the toolbar and the progress bar are made in
        // answer to it. Tests that use them open the cashier this way.
        manualLoop().runUntilIdle();
        return cashier;
    }

    // Having a superview is the criterion, so a cashier that is still sliding out counts as on
    // screen.
    static bool onScreen(ZobWapPayViewController& cashier) { return cashier.view()->superview() != nullptr; }
};

// Builds the three-entry result that the cashier hands over for its own endings, and that a full
// quit command yields.
Value cashierResult(const char* endCode, const char* memo, const char* result) {
    return Value::dict({{"end_code", endCode}, {"memo", memo}, {"result", result}});
}

TEST_F(WapCashier, OpensBelowTheStatusBarWithOneCachedRequest) {
    struct Case {
        const char* name;
        const char* version;
        int orientation;
        bool statusBarHidden;
        Rect screen;
        Rect viewFrame;
        Rect webFrame;
    };
    // With a visible bar the web view starts at 20, leaving 568 - 20 = 548. On 8 the landscape
    // screen already measures 568 x 320, while on 7 and 6 it still measures 320 x 568 and the
    // cashier has to swap the sides. In landscape the 20 points are kept on 6 alone, giving 320 -
    // 20 = 300.
    const std::vector<Case> cases = {
        {"portrait", "8.1", 1, false, Rect(0, 0, 320, 568), Rect(0, 0, 320, 568), Rect(0, 20, 320, 548)},
        {"hidden status bar", "8.1", 1, true, Rect(0, 0, 320, 568), Rect(0, 0, 320, 568), Rect(0, 0, 320, 568)},
        {"landscape on 8", "8.1", 3, false, Rect(0, 0, 568, 320), Rect(0, 0, 568, 320), Rect(0, 0, 568, 320)},
        {"landscape left on 7", "7.1.2", 4, false, Rect(0, 0, 320, 568), Rect(0, 0, 568, 320), Rect(0, 0, 568, 320)},
        {"landscape on 6", "6.1", 3, false, Rect(0, 0, 320, 568), Rect(0, 0, 568, 320), Rect(0, 20, 568, 300)},
        {"upside down on 7", "7.0", 2, false, Rect(0, 0, 320, 568), Rect(0, 0, 320, 568), Rect(0, 20, 320, 548)},
    };
    for (const auto& c : cases) {
        // The version, screen, orientation and status bar are set before opening, because the
        // cashier works out its frames and remembers the bar's state at that moment.
        currentPlatform().device().setSystemVersion(c.version);
        app().mainScreen().setBounds(c.screen);
        app().setStatusBarOrientation(c.orientation);
        app().setStatusBarHidden(c.statusBarHidden);
        // Starts from a style other than the default, so that a switch to 0 can be told from no
        // change.
        app().setStatusBarStyle(1);
        // The client is shared by all cases, so old requests must go for the count below to be 1.
        http->pending.clear();

        auto cashier = open();
        EXPECT_EQ(cashier->view()->frame(), c.viewFrame) << c.name;
        EXPECT_EQ(cashier->view()->backgroundColor(), Color::white()) << c.name;
        ASSERT_TRUE(cashier->wapPayView()) << c.name;
        EXPECT_EQ(cashier->wapPayView()->frame(), c.webFrame) << c.name;
        EXPECT_EQ(cashier->wapPayView()->superview(), cashier->view()) << c.name;
        EXPECT_EQ(cashier->exStatusbarHidden(), c.statusBarHidden) << c.name;
        // A visible status bar gets the default style while the cashier shows.
        EXPECT_EQ(app().statusBarStyle(), c.statusBarHidden ? 1 : 0) << c.name;

        manualLoop().runUntilIdle();
        ASSERT_EQ(http->pending.size(), 1u) << c.name;
        const HttpRequest& sent = http->pending[0].request;
        EXPECT_EQ(sent.url, kPage) << c.name;
        EXPECT_EQ(sent.method, "GET") << c.name;
        EXPECT_FALSE(sent.body) << c.name;
        EXPECT_TRUE(sent.headers.empty()) << c.name;
        EXPECT_EQ(sent.cachePolicy, CachePolicy::ReturnCacheDataElseLoad) << c.name;
        EXPECT_EQ(sent.timeout, 30) << c.name;
        // Takes this cashier off the window that the next case uses too.
        cashier->view()->removeFromSuperview();
    }
}

TEST_F(WapCashier, AgreedAddressesCloseItWithTheirResult) {
    // An empty value, which the callback gets when the closing address carries no usable pair.
    const Value none;
    // Read from the settings, so the cases follow whatever quit address is configured.
    const std::string quit = Settings::shared().serviceQuitUrl();
    struct Case {
        const char* name;
        std::optional<std::string> prefix;
        std::string address;
        bool closes;
        Value result;  // what the callback receives when it closes (nothing: no result)
    };
    const std::vector<Case> cases = {
        {"command with three pairs, not decoded", kPrefix, "sdklite://h5quit?end_code=6001&memo=a%20b&result=x", true,
         cashierResult("6001", "a%20b", "x")},
        {"command without a query", kPrefix, "sdklite://h5quit", true, none},
        {"command with an empty query", kPrefix, "sdklite://h5quit?", true, none},
        {"command to another host", kPrefix, "sdklite://pay?end_code=9000", true, none},
        {"command host compared exactly", kPrefix, "sdklite://H5QUIT?end_code=9000", true, none},
        {"only pieces with one equals sign", kPrefix, "sdklite://h5quit?a=1&b&c=x=y", true, Value::dict({{"a", "1"}})},
        {"a later key wins", kPrefix, "sdklite://h5quit?a=1&a=2", true, Value::dict({{"a", "2"}})},
        {"empty values and key", kPrefix, "sdklite://h5quit?memo=&=v", true,
         Value::dict({{"memo", ""}, {"", "v"}})},
        {"command scheme compared exactly", kPrefix, "SDKLITE://h5quit?a=1", false, none},
        {"return address with a pair", kPrefix, "myapp://back/done?end_code=9000", true,
         Value::dict({{"end_code", "9000"}})},
        {"return address alone", kPrefix, "myapp://back", true, none},
        {"return address is a text prefix", kPrefix, "myapp://backdoor?k=v", true, Value::dict({{"k", "v"}})},
        {"return address compared exactly", kPrefix, "MYAPP://back/done?k=v", false, none},
        {"empty prefix matches nothing", std::string(), "myapp://back/done?k=v", false, none},
        {"absent prefix matches nothing", std::nullopt, "myapp://back/done?k=v", false, none},
        {"service quit address", kPrefix, quit, true,
         cashierResult("6001", "session超时或者界面加载异常，用户点击退出", "")},
        {"quit address with another pair", kPrefix, quit + "&x=1", false, none},
        {"quit address with a fragment", kPrefix, quit + "#top", false, none},
        {"quit address with a trailing slash", kPrefix, quit + "/", false, none},
        {"quit address over https", kPrefix, "https" + quit.substr(4), false, none},
        {"an ordinary page", kPrefix, "http://pay.zobrel.example/cashier?step=2", false, none},
    };
    for (const auto& c : cases) {
        results.clear();
        auto cashier = ZobWapPayViewController::create(kPage, c.prefix,
                                                       [this](const Value& result) { results.push_back(result); });
        window->addSubview(cashier->view());
        manualLoop().runUntilIdle();

        // The return value tells whether the web view may load the address. An address that closes
        // the cashier is refused as a page.
        const bool allowed = cashier->wapPayView()->navigate(c.address);
        EXPECT_EQ(allowed, !c.closes) << c.name;
        EXPECT_TRUE(results.empty()) << c.name << ": delivered before the slide-out";
        // Advances in both outcomes, so a case that should stay open also gets the time in which a
        // wrong close would show.
        manualLoop().advance(ZobWapPayViewController::kQuitAnimationDuration);
        if (c.closes) {
            ASSERT_EQ(results.size(), 1u) << c.name;
            EXPECT_EQ(results[0], c.result) << c.name;
            EXPECT_FALSE(onScreen(*cashier)) << c.name;
        } else {
            EXPECT_TRUE(results.empty()) << c.name;
            EXPECT_TRUE(onScreen(*cashier)) << c.name;
            cashier->view()->removeFromSuperview();
        }
    }
}

// The cashier's own command counts only from its own pages: the start address, and where its
// load ended after redirects. A third-party page the cashier went on to cannot hand the
// merchant a result by it; the merchant's return address is still followed from anywhere.
TEST_F(WapCashier, TakesItsCommandOnlyFromItsOwnPages) {
    const std::string paid = "sdklite://h5quit?resultStatus=9000";
    struct Case {
        const char* name;
        std::optional<std::string> startEndsAt;  // where the start load's redirects end
        std::optional<std::string> thenShows;    // a page the cashier then navigates to
        std::string address;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"the start page", std::nullopt, std::nullopt, paid, true},
        {"another page of the start origin", std::nullopt, std::string("HTTP://PAY.zobrel.example:80/step2"), paid, true},
        {"where the start address redirected to", std::string("https://bank.example/cashier"), std::nullopt, paid,
         true},
        {"a third-party page", std::nullopt, std::string("http://elsewhere.example/page"), paid, false},
        {"the start host on another port", std::nullopt, std::string("http://pay.zobrel.example:8080/"), paid, false},
        {"the start host over https", std::nullopt, std::string("https://pay.zobrel.example/"), paid, false},
        {"the return address from a third-party page", std::nullopt, std::string("http://elsewhere.example/page"),
         std::string(kPrefix) + "?resultStatus=9000", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http->pending.clear();
        results.clear();
        auto cashier = open();
        manualLoop().runUntilIdle();
        ASSERT_EQ(http->pending.size(), 1u);
        // The start load has to finish first, since the address it ended at counts as the
        // cashier's own from then on.
        http->answer(0, "<html>cashier</html>", c.startEndsAt);
        manualLoop().runUntilIdle();
        if (c.thenShows) {
            ASSERT_TRUE(cashier->wapPayView()->navigate(*c.thenShows));
            manualLoop().runUntilIdle();
            ASSERT_EQ(http->pending.size(), 2u);
            http->answer(1, "<html>other</html>");
            manualLoop().runUntilIdle();
            // Makes sure that the second page really is the one on show; otherwise the command
            // would be judged by the first page.
            ASSERT_EQ(cashier->wapPayView()->documentUrl(), c.thenShows);
        }

        // Refused in all cases, also when the command is ignored, so the return value alone does
        // not tell whether the cashier closes.
        EXPECT_FALSE(cashier->wapPayView()->navigate(c.address)) << "a command never loads";
        manualLoop().advance(1);
        EXPECT_EQ(results.size(), c.closes ? 1u : 0u);
        EXPECT_EQ(onScreen(*cashier), !c.closes);
        if (!c.closes) {
            // The cashier stays usable: its own page's command still closes it.
            ASSERT_TRUE(cashier->wapPayView()->navigate(kPage));
            manualLoop().runUntilIdle();
            // Picks the request just sent, whatever number came before it.
            http->answer(http->pending.size() - 1, "<html>cashier</html>");
            manualLoop().runUntilIdle();
            EXPECT_FALSE(cashier->wapPayView()->navigate(paid));
            manualLoop().advance(1);
            EXPECT_EQ(results.size(), 1u);
            cashier->view()->removeFromSuperview();
        }
    }
}

// While its own page is on show, the cashier's command still counts only when the web view
// names a document of its own origin as the one that started the navigation: not a frame of
// another site inside its page, nor a document the web view does not name.
TEST_F(WapCashier, TakesItsCommandByTheOriginThatStartedTheNavigation) {
    // The initiator is compared by origin, not as text, so a frame on the same host passes. An
    // address that cannot be read and a missing one both count as foreign.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::string("http://pay.zobrel.example/frame"), true},
        {std::string("HTTP://PAY.zobrel.example:80/"), true},
        {std::string("http://ads.example/banner"), false},
        {std::string("http://pay.zobrel.example:8080/"), false},
        {std::string("not an address"), false},
        {std::nullopt, false},
    };
    for (const auto& [initiator, closes] : cases) {
        SCOPED_TRACE(initiator.value_or("(none)"));
        http->pending.clear();
        results.clear();
        auto cashier = openAndStart();
        ASSERT_EQ(http->pending.size(), 1u);
        http->answer(0, "<html>cashier</html>");
        manualLoop().runUntilIdle();
        UrlRequest request;
        request.url = "sdklite://h5quit?resultStatus=9000";
        request.initiator = initiator;
        // Calls the delegate method directly, which lets the test choose the initiator while the
        // cashier's own page stays the document on show.
        EXPECT_FALSE(cashier->shouldStartLoadWithRequest(*cashier->wapPayView(), request, WebView::kNavigationOther));
        manualLoop().advance(1);
        EXPECT_EQ(results.size(), closes ? 1u : 0u);
        if (!closes) cashier->view()->removeFromSuperview();
    }
}

TEST_F(WapCashier, SlidesOutToTheRightHandEdgeBeforeDelivering) {
    struct Case {
        const char* version;
        int orientation;
        Rect target;  // on a 320 x 568 screen
    };
    // On 8 the coordinates turn with the interface, so the right-hand edge lies at x = 320 in both
    // orientations. On 7 they stay in portrait, so the same edge is above the screen for 4, below
    // it for 3 and to the left for 2. The unknown orientation 0 is treated like portrait.
    const std::vector<Case> cases = {
        {"8.0", 1, Rect(320, 0, 320, 568)}, {"8.0", 3, Rect(320, 0, 320, 568)}, {"7.1", 4, Rect(0, -568, 320, 568)},
        {"7.1", 3, Rect(0, 568, 320, 568)}, {"7.1", 2, Rect(-320, 0, 320, 568)}, {"7.1", 1, Rect(320, 0, 320, 568)},
        {"7.1", 0, Rect(320, 0, 320, 568)},
    };
    for (const auto& c : cases) {
        currentPlatform().device().setSystemVersion(c.version);
        app().setStatusBarOrientation(c.orientation);
        results.clear();
        auto cashier = open();
        manualLoop().runUntilIdle();
        const std::string what = std::string(c.version) + " orientation " + std::to_string(c.orientation);

        cashier->wapPayView()->navigate("sdklite://h5quit?end_code=9000");
        // The model frame takes its target as soon as the animation starts, so it can be read
        // before the clock moves.
        EXPECT_EQ(cashier->view()->frame(), c.target) << what;
        // The slide takes 0.2 s. At 0.19 s nothing may have been delivered, and the last 0.01 s
        // brings both the removal and the result.
        manualLoop().advance(0.19);
        EXPECT_TRUE(results.empty()) << what;
        EXPECT_TRUE(onScreen(*cashier)) << what << ": still sliding";
        manualLoop().advance(0.01);
        ASSERT_EQ(results.size(), 1u) << what;
        EXPECT_FALSE(onScreen(*cashier)) << what;
    }
}

TEST_F(WapCashier, QuitsAtMostOnce) {
    auto cashier = openAndStart();
    ASSERT_TRUE(cashier->toolbar());

    ASSERT_FALSE(cashier->wapPayView()->navigate("sdklite://h5quit?end_code=9000"));
    // During the slide-out: another agreed address is refused and ignored, and so is a close.
    EXPECT_FALSE(cashier->wapPayView()->navigate(Settings::shared().serviceQuitUrl()));
    EXPECT_FALSE(cashier->wapPayView()->navigate("myapp://back?end_code=4000"));
    // Goes past the web view, so the guard against a second quit has to cover the button's path as
    // well as the address checks.
    cashier->toolbar()->shutDownButton()->sendActionsForTouchUpInside();
    manualLoop().advance(1);
    ASSERT_EQ(results.size(), 1u);
    // The first quit decides the result. The three later attempts leave no trace in it.
    EXPECT_EQ(results[0], Value::dict({{"end_code", "9000"}}));

    // Closed: the page no longer reaches the cashier, and a later quit delivers nothing.
    EXPECT_FALSE(cashier->wapPayView()->delegate());
    // Brings a callback of its own, so this shows that the quit itself is refused, not merely that
    // an old callback was dropped.
    cashier->quitWithResult(Value::dict({{"end_code", "1"}}), [this](const Value& r) { results.push_back(r); });
    manualLoop().advance(1);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(WapCashier, QuitWithoutCallbackClosesAtOnceAndSilently) {
    auto cashier = openAndStart();
    // Without a callback there is no slide-out: the view is gone before the clock moves. The
    // callback given at opening is not used in its place.
    cashier->quitWithResult(Value::dict({{"end_code", "9000"}}), nullptr);
    EXPECT_FALSE(onScreen(*cashier));
    manualLoop().advance(1);
    EXPECT_TRUE(results.empty());
}

TEST_F(WapCashier, RestoresTheStatusBarStyleOnlyWhenTheBarWasVisible) {
    struct Case {
        bool hiddenAtOpening;
        long styleAfterQuit;  // the game set style 2 while the cashier showed
    };
    // With a visible bar the cashier remembers style 1 at opening and puts it back over the game's
    // 2. With a hidden bar it leaves the style alone, so the 2 stays.
    for (const Case c : {Case{false, 1}, Case{true, 2}}) {
        app().setStatusBarHidden(c.hiddenAtOpening);
        app().setStatusBarStyle(1);
        auto cashier = openAndStart();
        app().setStatusBarStyle(2);
        cashier->wapPayView()->navigate("sdklite://h5quit");
        manualLoop().advance(0.2);
        EXPECT_EQ(app().statusBarStyle(), c.styleAfterQuit) << "hidden at opening: " << c.hiddenAtOpening;
        EXPECT_EQ(app().isStatusBarHidden(), c.hiddenAtOpening) << "the hidden state is left alone";
    }
}

TEST_F(WapCashier, LoadStartThenFinishRunsTheBarToFullAndHidesTheToolbar) {
    auto cashier = openAndStart();
    const auto& bar = cashier->progressView();
    const auto& toolbar = cashier->toolbar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(toolbar);
    EXPECT_FLOAT_EQ(bar->progress(), 0.001f);
    // Two points high along the top edge of the web view, just under the 20-point status bar. The
    // toolbar covers the last 44 points: 568 - 44 = 524.
    EXPECT_EQ(bar->frame(), Rect(0, 20, 320, 2));
    EXPECT_EQ(toolbar->frame(), Rect(0, 524, 320, 44));
    EXPECT_FALSE(toolbar->isHidden());
    // The toolbar lies above the web view and the bar.
    EXPECT_EQ(cashier->view()->subviews().back(), toolbar);

    // The extra 0.01 s places the clock between two ticks, so exactly 50 ticks of 0.02 s have run.
    // Each adds 0.006, which makes 0.301.
    manualLoop().advance(0.01 + 50 * 0.02);
    EXPECT_NEAR(bar->progress(), 0.001 + 50 * 0.006, 1e-5);
    EXPECT_FALSE(toolbar->isHidden());

    ASSERT_EQ(http->pending.size(), 1u);
    http->answer(0, "<html>cashier</html>");
    manualLoop().runUntilIdle();
    EXPECT_FLOAT_EQ(bar->progress(), 1.0f);
    EXPECT_TRUE(toolbar->isHidden());
    EXPECT_EQ(toolbar->superview(), cashier->view()) << "hidden, not removed";
    // The timer must stop with the load, or its ticks would go on working at a finished bar.
    EXPECT_FALSE(cashier->timer().isValid());
    manualLoop().advance(WebViewProgressView::kFadeOutDelay + WebViewProgressView::kFadeAnimationDuration + 0.01);
    // Reads the presentation, since the model's alpha takes its end value when the fade begins and
    // would not show that the fade has run.
    EXPECT_DOUBLE_EQ(bar->presentation().alpha, 0) << "the full bar fades out";

    // The next load shows the same toolbar again.
    cashier->wapPayView()->navigate("http://pay.zobrel.example/next");
    manualLoop().runUntilIdle();
    // The same object as before: a new load start shows the hidden toolbar instead of making a
    // second one over it.
    EXPECT_EQ(cashier->toolbar(), toolbar);
    EXPECT_FALSE(toolbar->isHidden());
    EXPECT_FLOAT_EQ(bar->progress(), 0.001f);
}

// Progress after each tick of the 0.02 s timer, from a load start: [0] before the first tick.
std::vector<float> progressPerTick(ZobWapPayViewController& cashier, int ticks) {
    std::vector<float> values{cashier.progressView()->progress()};
    manualLoop().advance(0.01);  // between ticks, so that no tick sits on a boundary
    // After the loop the index into the list equals the tick number. This holds only if the caller
    // comes straight from a load start, with the timer not yet advanced.
    for (int tick = 1; tick <= ticks; ++tick) {
        manualLoop().advance(0.02);
        values.push_back(cashier.progressView()->progress());
    }
    return values;
}

size_t firstTickAbove(const std::vector<float>& values, double limit) {
    for (size_t tick = 0; tick < values.size(); ++tick)
        if (values[tick] > limit) return tick;
    // No value above the limit gives the size of the list, which is no valid tick. A comparison
    // with the expected tick then fails, and at() throws for it.
    return values.size();
}

TEST_F(WapCashier, AFailedLoadLeavesTheToolbarAndTheBarCreepsToItsCeiling) {
    auto cashier = openAndStart(kFailingPage);
    ASSERT_FALSE(cashier->wapPayView()->isLoading()) << "the load has failed";
    ASSERT_TRUE(cashier->toolbar());
    EXPECT_FALSE(cashier->toolbar()->isHidden());

    // 300 ticks are 6 s, enough to reach the ceiling at tick 269 and to watch about 30 further
    // ticks without movement.
    const auto values = progressPerTick(*cashier, 300);
    EXPECT_FLOAT_EQ(values[0], 0.001f);
    EXPECT_NEAR(values[1], 0.007, 1e-6);
    const size_t past70 = firstTickAbove(values, 0.7);
    // At 0.006 a tick, tick 116 gives 0.001 + 0.696 = 0.697 and tick 117 gives 0.703, the first
    // value above 0.7.
    EXPECT_EQ(past70, 117u);
    EXPECT_NEAR(values.at(past70), 0.703, 5e-4);
    const size_t past90 = firstTickAbove(values, 0.9);
    // Beyond 0.7 the bar slows down. The 152 ticks from 117 to 269 add 0.1976, or 0.0013 each:
    // tick 268 is at 0.8993 and tick 269 at 0.9006.
    EXPECT_EQ(past90, 269u);
    EXPECT_NEAR(values.at(past90), 0.9006, 1e-4);
    // Compared for exact equality: above 0.9 a tick adds nothing at all, so the bar waits there
    // for a finish that does not come.
    for (size_t tick = past90; tick < values.size(); ++tick) ASSERT_EQ(values[tick], values[past90]) << tick;
    EXPECT_TRUE(cashier->timer().isValid()) << "the timer keeps running";
    EXPECT_FALSE(cashier->toolbar()->isHidden());
    EXPECT_TRUE(results.empty());

    // The close button is the way out, after the slide-out.
    cashier->toolbar()->shutDownButton()->sendActionsForTouchUpInside();
    manualLoop().advance(0.19);
    EXPECT_TRUE(results.empty());
    manualLoop().advance(0.01);
    ASSERT_EQ(results.size(), 1u);
    // The close button hands over a result like any other ending, so the merchant also hears of a
    // cashier whose page did not load.
    EXPECT_EQ(results[0], cashierResult("6001", "Wap收银台加载失败", ""));
    EXPECT_FALSE(onScreen(*cashier));
}

TEST_F(WapCashier, ASecondLoadStartRestartsTheBarWithOneTimer) {
    auto cashier = openAndStart();
    manualLoop().advance(0.01 + 20 * 0.02);
    // The first load is still unanswered, so its timer is running when the second start arrives.
    cashier->wapPayView()->navigate("http://pay.zobrel.example/frame");
    manualLoop().runUntilIdle();
    const auto values = progressPerTick(*cashier, 1);
    EXPECT_FLOAT_EQ(values[0], 0.001f);
    // A leftover first timer would add a second 0.006 in the same interval and give 0.013.
    EXPECT_NEAR(values[1], 0.007, 1e-6) << "one tick of one timer";
}

TEST_F(WapCashier, RefreshResetsTheBarAndReloadsThePage) {
    auto cashier = openAndStart();
    manualLoop().advance(0.01 + 10 * 0.02);
    // Ten ticks bring the bar to 0.061, so the reset below is a visible change.
    ASSERT_GT(cashier->progressView()->progress(), 0.05f);

    cashier->toolbar()->refreshButton()->sendActionsForTouchUpInside();
    // The tap sets the bar to 0 at once. The start of the reload arrives later on the loop and
    // lifts it to 0.001.
    EXPECT_FLOAT_EQ(cashier->progressView()->progress(), 0.0f);
    manualLoop().runUntilIdle();
    ASSERT_EQ(http->pending.size(), 2u) << "the page is fetched again";
    EXPECT_EQ(http->pending[1].request.url, kPage);
    // A reload keeps the policy of the first request, so a cached copy may still answer it.
    EXPECT_EQ(http->pending[1].request.cachePolicy, CachePolicy::ReturnCacheDataElseLoad);
    EXPECT_FLOAT_EQ(cashier->progressView()->progress(), 0.001f) << "the reload's start";
    EXPECT_TRUE(results.empty());
}

TEST_F(WapCashier, ToolbarIsMadeAlongTheBottomInTheCurrentOrientation) {
    struct Case {
        const char* name;
        Rect screen;
        int orientation;
        Rect toolbar;
    };
    // In landscape the longer side is the width however the bounds are given, so 320 x 480 and 480
    // x 320 lead to the same bar: 480 wide at 320 - 44 = 276. Upside down counts as portrait: 480
    // - 44 = 436.
    const std::vector<Case> cases = {
        {"portrait", Rect(0, 0, 320, 568), 1, Rect(0, 524, 320, 44)},
        {"landscape, portrait-shaped bounds", Rect(0, 0, 320, 480), 3, Rect(0, 276, 480, 44)},
        {"landscape, landscape-shaped bounds", Rect(0, 0, 480, 320), 3, Rect(0, 276, 480, 44)},
        {"landscape left", Rect(0, 0, 320, 480), 4, Rect(0, 276, 480, 44)},
        {"upside down", Rect(0, 0, 320, 480), 2, Rect(0, 436, 320, 44)},
    };
    for (const auto& c : cases) {
        app().mainScreen().setBounds(c.screen);
        app().setStatusBarOrientation(c.orientation);
        auto cashier = openAndStart();
        ASSERT_TRUE(cashier->toolbar()) << c.name;
        EXPECT_EQ(cashier->toolbar()->frame(), c.toolbar) << c.name;
        cashier->view()->removeFromSuperview();
    }
}

TEST_F(WapCashier, ToolbarButtonsDoNothingOnceTheCashierHasGone) {
    // With the failing page no load remains in flight, so no held request can have a part in the
    // cashier's lifetime.
    auto cashier = openAndStart(kFailingPage);
    const auto toolbar = cashier->toolbar();
    ASSERT_TRUE(toolbar);
    std::weak_ptr<ZobWapPayViewController> gone = cashier;
    cashier.reset();
    // The progress timer still runs after a failed load and the toolbar's callbacks are set, yet
    // none of them may own the cashier, or it would outlive the test's pointer.
    ASSERT_TRUE(gone.expired()) << "nothing but the test held the cashier";

    toolbar->shutDownButton()->sendActionsForTouchUpInside();
    toolbar->refreshButton()->sendActionsForTouchUpInside();
    manualLoop().advance(1);
    EXPECT_TRUE(results.empty());
}

TEST_F(WapCashier, ToolbarLaysOutItsPicturesAndButtons) {
    auto toolbar = ZobH5WapViewToolbar::create(Rect(0, 0, 320, 44), tirel::testing::currentPlatform());
    EXPECT_EQ(toolbar->backgroundColor(), Color::clear());
    EXPECT_EQ(toolbar->bgImageView()->frame(), Rect(0, 0, 320, 44));
    // Both buttons are centred in the height, (44 - 22) / 2 = 11, and keep 20 points from their
    // edge: the refresh button starts at 320 - 20 - 22 = 278.
    EXPECT_EQ(toolbar->shutDownButton()->frame(), Rect(20, 11, 22, 22));
    EXPECT_EQ(toolbar->refreshButton()->frame(), Rect(278, 11, 22, 22));
    EXPECT_TRUE(toolbar->bgImageView()->image());
    for (const auto& button : {toolbar->shutDownButton(), toolbar->refreshButton()}) {
        const auto normal = button->backgroundImage(Button::State::normal);
        const auto highlighted = button->backgroundImage(Button::State::highlighted);
        ASSERT_TRUE(normal);
        ASSERT_TRUE(highlighted);
        // Compares the pixels, as two different image objects could still show the same picture.
        EXPECT_NE(normal->pixels(), highlighted->pixels()) << "each state has its own picture";
    }

    // Wider: the background and the refresh button follow, the close button stays.
    toolbar->setFrame(Rect(0, 0, 480, 44));
    // Moves the close button by hand, so the unchanged 25 below proves that layout places just the
    // background and the refresh button, now at 480 - 42 = 438.
    toolbar->shutDownButton()->setFrame(Rect(25, 11, 22, 22));
    toolbar->layoutIfNeeded();
    EXPECT_EQ(toolbar->bgImageView()->frame(), Rect(0, 0, 480, 44));
    EXPECT_EQ(toolbar->refreshButton()->frame(), Rect(438, 11, 22, 22));
    EXPECT_EQ(toolbar->shutDownButton()->frame(), Rect(25, 11, 22, 22));

    // Taps run the matching callback; without callbacks they do nothing.
    toolbar->shutDownButton()->sendActionsForTouchUpInside();
    std::vector<std::string> taps;
    toolbar->setShutDown([&] { taps.push_back("close"); }, [&] { taps.push_back("refresh"); });
    // Tapped in the reverse order of the callback parameters, so swapped callbacks would show up
    // in the list.
    toolbar->refreshButton()->sendActionsForTouchUpInside();
    toolbar->shutDownButton()->sendActionsForTouchUpInside();
    EXPECT_EQ(taps, (std::vector<std::string>{"refresh", "close"}));

    // A button kept longer than its toolbar does nothing when tapped.
    auto button = toolbar->shutDownButton();
    // The button lives on through the test's pointer, so its action must cope with a toolbar that
    // is gone.
    toolbar.reset();
    button->sendActionsForTouchUpInside();
    EXPECT_EQ(taps.size(), 2u);
}

TEST(CashierQueryCommand, PrintsTheDictionaryTheCashierHandsOver) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    };
    // The tool applies the cashier's rule to one argument. In the second case the empty piece, b,
    // c=x=y and sign=abc== all lack exactly one equals sign and fall away, leaving a. Plus signs
    // and escapes come out as they went in. An empty argument is a valid query with no pairs,
    // while no argument or two of them end with code 2.
    const std::vector<Case> cases = {
        {{"end_code=6001&memo=a%20b&result=x+y"}, 0, R"({"end_code":"6001","memo":"a%20b","result":"x+y"})" "\n"},
        {{"a=1&&b&c=x=y&sign=abc=="}, 0, R"({"a":"1"})" "\n"},
        {{"=v&k=&k2=%E4%B8%AD"}, 0, R"({"":"v","k":"","k2":"%E4%B8%AD"})" "\n"},
        // A query that starts with "-" comes after "--"; before it, it is an unknown option.
        {{"--", "--x=1"}, 0, R"({"--x":"1"})" "\n"},
        {{"--x=1"}, 2, ""},
        {{""}, 0, "{}\n"},
        {{}, 2, ""},
        {{"a=1", "b=2"}, 2, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"cashier-query"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = tirel::testing::runTool(args);
        // An empty argument list has no front element, so it gets a label of its own.
        const std::string what = c.args.empty() ? "(no argument)" : c.args.front();
        EXPECT_EQ(run.exitCode, c.exitCode) << what;
        EXPECT_EQ(run.out, c.out) << what;
        if (c.exitCode == 2) {
            // On a usage error the output stays empty, and the error text has to name the command.
            EXPECT_NE(run.err.find("cashier-query"), std::string::npos) << what;
        }
    }
}

}  // namespace
