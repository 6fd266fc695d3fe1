// The route: the hand-off URL and the screenshot item, apps that are not installed, unknown
// route codes, the web cashier with its result step and its slide-in, and the route's two
// ways of authorisation.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/cashier_ui/UIImageQZEX.h"
#include "sdk/cashier_ui/ZobH5WapViewToolbar.h"
#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include "sdk/gateway/GatewayRoute.h"
#include <tirel/sdk/pay/PaymentResult.h>
#include <tirel/sdk/pay/ZobAuthInfo.h>
#include "sdk/pay/ZobRoute.h"
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/Percent.h>
#include <tirel/platform/foundation/Url.h>
#include <tirel/platform/foundation/WorkQueue.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/platform/uikit/Image.h>
#include "platform/uikit/KeyedArchiver.h"
#include <tirel/platform/uikit/Pasteboard.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sdk/settings.h>
#include "tests/support/TestPlatform.h"
#include "tests/support/WorkQueueModes.h"

namespace {

using tirel::GatewayRoute;
using tirel::PaymentResult;
using tirel::Settings;
using tirel::ZobAuthInfo;
using tirel::ZobRoute;
using tirel::ZobWapPayViewController;
using tirel::platform::AffineTransform;
using tirel::platform::Application;
using tirel::platform::Json;
using tirel::platform::Rect;
using tirel::platform::Value;
using tirel::testing::currentPlatform;
using tirel::testing::QueueMode;
using tirel::testing::finishQueuedWork;
using tirel::testing::manualLoop;

// The value nests quotes and braces inside quotes, so the hand-off has characters that must
// survive both JSON escaping and percent-encoding.
constexpr const char* kOrder = "partner=\"2088\"&total_fee=\"6.00\"&bizcontext=\"{\"ty\":\"ios_lite\"}\"";
constexpr const char* kScheme = "com.tirel.game";
// A page the headless web view fails at once, so that no request leaves the machine.
constexpr const char* kCashierPage = "zobtest://cashier";

// Looked up through the current platform on each call, because a test may install a fresh platform
// halfway through and a kept reference would then belong to the old one.
Application& app() { return currentPlatform().application(); }

// Presentation values are interpolated on the run loop's clock, so they may miss by rounding.
void expectNear(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6);
}

// Holds one route and what it does to the outside: answers land in results through collect(), and
// URLs that reach a registered scheme land in handedTo. Tests that loop over cases on the same
// fixture clear results themselves, since both lists only grow.
struct RouteFixture : ::testing::Test {
    ZobRoute route;
    std::vector<Value> results;
    std::vector<std::string> handedTo;  // URLs the stand-in apps were opened with
    // Kept here so that tests can compare a shown view's parent with it, or take it away from the
    // application.
    std::shared_ptr<tirel::platform::Window> window;

    // HandOffTargetsAndMissingApps also calls this by hand after installing a fresh platform, so
    // it must set up everything the tests expect of the platform: the three schemes and a key
    // window.
    void SetUp() override {
        for (const char* scheme : {"zobrel", "fendix", "zobrelauth"})
            app().registerURLHandler(scheme, [this](const std::string& url) { handedTo.push_back(url); });
        window = tirel::platform::Window::create();
        window->makeKeyAndVisible();
    }

    // The block holds a pointer to the fixture, so it must not be called after the test has ended.
    ZobRoute::ResultBlock collect() {
        return [this](const Value& result) { results.push_back(result); };
    }

    // Decodes the hand-off URL's query back into its JSON object.
    static Value handOffJson(const std::string& url, std::string* text = nullptr) {
        // Each step that fails gives a default Value, so a malformed URL shows up as a failed
        // comparison in the test and not as a crash. The decoded text is stored before it is
        // parsed, so it can be looked at even when it is not valid JSON.
        const auto parsed = tirel::platform::Url::parse(url);
        if (!parsed || !parsed->query()) return Value();
        const auto decoded = tirel::platform::Percent::decodeUtf8(*parsed->query());
        if (!decoded) return Value();
        if (text) *text = *decoded;
        return Json::parse(*decoded).value_or(Value());
    }

    // Puts a page of the cashier's start origin on show, as no server answers here: the
    // cashier takes its commands only from its own pages.
    static void showCashierPage(ZobWapPayViewController& cashier) {
        cashier.wapPayView()->loadHTMLString("<html>cashier</html>", kCashierPage);
        // Lets the load finish, so that a navigation made next comes from this page.
        manualLoop().runUntilIdle();
    }

    // Empty when the pasteboard holds no screenshot item or the data does not unarchive, so an
    // ASSERT on the result must come before a test reads its keys.
    static std::optional<Value::Dict> screenshotItem() {
        const auto data = currentPlatform().pasteboard().dataForType(ZobRoute::kScreenImageType);
        if (!data) return std::nullopt;
        return tirel::platform::KeyedArchiver::unarchiveObjectWithData(*data);
    }
};

// The route with each of the platform's work queues.
struct Route : RouteFixture, ::testing::WithParamInterface<QueueMode> {
    // The work queue is put in place before the handlers and the window, so they are set up with
    // the queue under test already there.
    void SetUp() override {
        tirel::testing::useWorkQueue(GetParam());
        RouteFixture::SetUp();
    }
};

// Keeps the work dispatched to it until the test lets it run, as a busy worker thread would.
struct HeldWorkQueue : tirel::platform::WorkQueue {
    // Each entry is the work itself and the step that follows it. Tests may run the two apart, to
    // look at the state when the picture is made but its completion has not run.
    std::vector<std::pair<Job, Completion>> held;
    void dispatch(Job job, Completion done) override { held.emplace_back(std::move(job), std::move(done)); }
    // The list is moved out before anything runs, so a job or completion that dispatches more work
    // adds to an empty list and not to the one being walked. Such new work stays held until the
    // next call.
    void runAll() {
        auto all = std::move(held);
        // A moved-from vector is only promised to be valid, not empty, so it is emptied
        // explicitly.
        held.clear();
        for (auto& [job, done] : all) {
            job();
            done();
        }
    }
};

// The route with a work queue that keeps the hand-offs' work until the test lets it run.
struct HeldRoute : RouteFixture {
    // Shared between the fixture and the platform's services: the route dispatches into it through
    // the platform, and the test reaches the held work through this pointer.
    std::shared_ptr<HeldWorkQueue> queue = std::make_shared<HeldWorkQueue>();
    void SetUp() override {
        tirel::testing::replaceServices([this](tirel::platform::Platform::Services& s) { s.workQueue = queue; });
        RouteFixture::SetUp();
    }
};

TEST_P(Route, HandsTheOrderToTheWalletWithTheScreenshotOnThePasteboard) {
    // An entry of another type, put there first so that the count of one item further down proves
    // it was replaced and not added to.
    currentPlatform().pasteboard().setData("public.text", {'o', 'l', 'd'});
    route.callWithInfo(std::string(kOrder), std::string(kScheme), GatewayRoute::Wallet{}, collect());
    ASSERT_TRUE(finishQueuedWork());

    ASSERT_EQ(app().openedURLs().size(), 1u);
    const std::string url = app().openedURLs()[0];
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // URL begins with this prefix.
    EXPECT_EQ(url.rfind("zobrel://zobrelclient/?", 0), 0u) << url;
    std::string text;
    // The request type reads Fendix although the order goes to the wallet: it does not follow the
    // app that is opened.
    EXPECT_EQ(handOffJson(url, &text),
              Value::dict({{"dataString", kOrder}, {"fromAppUrlScheme", kScheme}, {"requestType", "Fendix"}}));
    // A line break and four spaces before the key tell the indented form from the compact one,
    // which parsing alone would not.
    EXPECT_NE(text.find("\n    \"dataString\": "), std::string::npos) << "pretty-printed: " << text;
    // Braces, quotes, line breaks and spaces all occur in the pretty-printed text, so a query that
    // skipped the encoding would contain at least one of them.
    EXPECT_EQ(url.find_first_of("{}\"\n "), std::string::npos) << "the query is percent-encoded";
    EXPECT_TRUE(results.empty()) << "a hand-off calls nothing back";

    ASSERT_EQ(currentPlatform().pasteboard().items().size(), 1u) << "the item replaces what the pasteboard held";
    const auto item = screenshotItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->size(), 2u);
    EXPECT_EQ(item->at("scheme"), Value(kScheme));
    ASSERT_TRUE(item->at("image_data").bytes());
    // PNG is lossless, so after decoding the pixels can be compared exactly and no tolerance is
    // needed.
    const auto picture = tirel::platform::Image::fromPNG(*item->at("image_data").bytes());
    ASSERT_TRUE(picture);
    const auto& screen = app().mainScreen();
    // Bounds are in points and the picture is in pixels, so the width is multiplied by the scale.
    // A screen that reports no scale counts as 1.
    EXPECT_EQ(picture->pixelWidth(), screen.bounds().width() * screen.scale().value_or(1)) << "the whole screen";
    // A second picture taken now matches the first only while nothing on the screen has changed
    // since the hand-off, so nothing that draws may be put before this line.
    const auto drawn = tirel::UIImageQZEX::screenshot(tirel::testing::currentPlatform());
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(picture->pixels() == drawn->pixels()) << "the PNG holds exactly the picture of the screen";

    // The opened URL is recorded by the application first. The registered handler is checked after
    // the loop has gone idle, which gives it its chance to run.
    manualLoop().runUntilIdle();
    EXPECT_EQ(handedTo, std::vector<std::string>{url});
}

// A merchant scheme that an archive cannot hold: the earlier merchant's item (its picture and
// scheme) must not stay on the pasteboard for the wallet to read.
TEST_P(Route, AnItemThatCannotBeArchivedStillReplacesTheEarlierOne) {
    // A well-formed item is placed first and checked, as otherwise there would be nothing that a
    // later failure could leave behind.
    route.callWithInfo(std::string(kOrder), std::string("earlier.merchant"), GatewayRoute::Wallet{}, collect());
    ASSERT_TRUE(finishQueuedWork());
    ASSERT_TRUE(screenshotItem());
    ASSERT_EQ(screenshotItem()->at("scheme"), Value("earlier.merchant"));

    // The explicit length keeps the zero byte: without it the string would end after the first
    // letter and be an ordinary scheme. The byte FF never occurs in valid UTF-8, so the second
    // scheme is not text at all.
    for (const std::string& scheme : {std::string("a\0b", 3), std::string("bad\xff")}) {
        route.callWithInfo(std::string(kOrder), scheme, GatewayRoute::Wallet{}, collect());
        ASSERT_TRUE(finishQueuedWork());
        const auto item = screenshotItem();
        ASSERT_TRUE(item);
        // The replacement keeps both keys but blanks them, so a reader finds an item of the usual
        // shape with neither the old scheme nor the old picture.
        EXPECT_EQ(item->at("scheme"), Value(""));
        ASSERT_TRUE(item->at("image_data").bytes());
        EXPECT_TRUE(item->at("image_data").bytes()->empty());
        EXPECT_EQ(currentPlatform().pasteboard().items().size(), 1u);
        // Puts the good item back, so that the second scheme also has an earlier item to replace.
        route.callWithInfo(std::string(kOrder), std::string("earlier.merchant"), GatewayRoute::Wallet{}, collect());
        ASSERT_TRUE(finishQueuedWork());
    }
}

TEST_P(Route, HandOffTargetsAndMissingApps) {
    // Either target is set, for a hand-off that reaches its app, or storePage is, for one whose
    // app is missing. The checks below dereference storePage when target is null, so a new case
    // must fill one of them.
    struct Case {
        const char* name;
        GatewayRoute way;
        const char* missing;  // scheme marked not installed, or none
        const char* target;
        std::optional<std::string> storePage;
    };
    const std::vector<Case> cases = {
        {"Fendix app", GatewayRoute::Fendix{}, nullptr, "fendix://zobrelclient/?", std::nullopt},
        {"Fendix app missing", GatewayRoute::Fendix{}, "fendix", nullptr, Settings::shared().fendixStorePage},
        {"wallet missing", GatewayRoute::Wallet{}, "zobrel", nullptr, Settings::shared().walletStorePage},
        {"the wallet's absence does not matter to the Fendix app", GatewayRoute::Fendix{}, "zobrel",
         "fendix://zobrelclient/?", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh platform drops the opened URLs, the pasteboard and the missing-app marks of the
        // case before. SetUp is then called by hand because the handlers and the window belonged
        // to the old platform.
        tirel::testing::installFreshPlatform();
        SetUp();
        results.clear();
        if (c.missing) app().setInstalled(c.missing, false);
        route.callWithInfo(std::string(kOrder), std::string(kScheme), c.way, collect());
        ASSERT_TRUE(finishQueuedWork());

        // One URL is opened in both outcomes, the app's or its store page's, so the count is
        // checked before the two are told apart.
        ASSERT_EQ(app().openedURLs().size(), 1u);
        if (c.target) {
            EXPECT_EQ(app().openedURLs()[0].rfind(c.target, 0), 0u) << app().openedURLs()[0];
            EXPECT_TRUE(results.empty());
        } else {
            EXPECT_EQ(app().openedURLs()[0], *c.storePage);
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0], PaymentResult::appNotInstalled());
            // The same answer is compared once with the helper and once written out, so a change
            // to the helper's texts or codes is noticed here too.
            EXPECT_EQ(results[0], Value::dict({{"memo", "未装钱包客户端"}, {"result", "4000"}, {"status", ""}}));
        }
        const auto item = screenshotItem();
        ASSERT_TRUE(item) << "the screenshot item is there whatever happens next";
        EXPECT_EQ(item->at("scheme"), Value(kScheme));
    }
}

// The screenshot item is made off the run loop: until it is ready nothing is handed over, and
// then each hand-off goes out with its own payment's scheme, the item first.
TEST_F(HeldRoute, AHandOffWaitsForItsScreenshotItem) {
    // The second hand-off is made to end in an answer and the first in an opened app, so the test
    // sees both outcomes wait for their items.
    app().setInstalled("fendix", false);
    route.callWithInfo(std::string(kOrder), std::string("first.merchant"), GatewayRoute::Wallet{}, collect());
    route.callWithInfo(std::string(kOrder), std::string("second.merchant"), GatewayRoute::Fendix{}, collect());
    EXPECT_TRUE(app().openedURLs().empty());
    EXPECT_TRUE(results.empty());
    // The pasteboard is untouched as well: the item is written when the work completes, not when
    // the call is made.
    EXPECT_FALSE(currentPlatform().pasteboard().dataForType(ZobRoute::kScreenImageType));
    // Each payment has its own entry, in call order, so index 0 is the first merchant's and index
    // 1 the second's.
    ASSERT_EQ(queue->held.size(), 2u);

    // The job and its completion are run by hand, one after the other, for the first payment only.
    // The second stays held, so whatever appears now must come from the first.
    queue->held[0].first();
    queue->held[0].second();
    ASSERT_EQ(app().openedURLs().size(), 1u);
    EXPECT_EQ(handOffJson(app().openedURLs()[0])["fromAppUrlScheme"], Value("first.merchant"));
    ASSERT_TRUE(screenshotItem());
    EXPECT_EQ(screenshotItem()->at("scheme"), Value("first.merchant")) << "the item is there when the wallet opens";

    // Only the job runs here. The picture may be ready by now, but the answer must wait for the
    // completion in the next step.
    queue->held[1].first();
    ASSERT_TRUE(results.empty()) << "no answer before the item is on the pasteboard";
    queue->held[1].second();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], PaymentResult::appNotInstalled());
    EXPECT_EQ(app().openedURLs().back(), Settings::shared().fendixStorePage);
    // The second item has taken the place of the first, and it carries the scheme given with its
    // own call although both calls were made before either item existed.
    EXPECT_EQ(screenshotItem()->at("scheme"), Value("second.merchant"));
}

TEST_F(HeldRoute, AHandOffWhoseRouteIsGoneHandsNothingOver) {
    {
        // The route is destroyed at the end of this block while its work is still held. When the
        // job and the completion run afterwards they must manage without it.
        ZobRoute gone;
        gone.callWithInfo(std::string(kOrder), std::string(kScheme), GatewayRoute::Wallet{}, collect());
    }
    queue->runAll();
    EXPECT_TRUE(app().openedURLs().empty());
    EXPECT_FALSE(currentPlatform().pasteboard().dataForType(ZobRoute::kScreenImageType));
}

// A picture that is not ready by the deadline is left out: the app is opened (or found missing)
// then, with an item that carries the scheme and no image, and the picture that comes later
// changes nothing.
TEST_F(HeldRoute, APictureNotReadyByTheDeadlineIsLeftOut) {
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "the wallet there" : "the wallet missing");
        app().setInstalled("zobrel", installed);
        results.clear();
        // Both rounds use the same platform and its list of opened URLs keeps growing, so the
        // counts below are taken relative to this one.
        const size_t opened = app().openedURLs().size();
        route.callWithInfo(std::string(kOrder), std::string(kScheme), GatewayRoute::Wallet{}, collect());
        // The two steps add up to 1.1 times the deadline: after 0.9 nothing may have happened, and
        // after a further 0.2 the hand-off must have gone out without the picture.
        manualLoop().advance(ZobRoute::kPictureDeadline * 0.9);
        EXPECT_EQ(app().openedURLs().size(), opened) << "waits for the picture until the deadline";

        manualLoop().advance(ZobRoute::kPictureDeadline * 0.2);
        ASSERT_EQ(app().openedURLs().size(), opened + 1);
        const std::string target = installed ? "zobrel://zobrelclient/?" : Settings::shared().walletStorePage;
        EXPECT_EQ(app().openedURLs().back().rfind(target, 0), 0u);
        EXPECT_EQ(results, installed ? std::vector<Value>{} : std::vector<Value>{PaymentResult::appNotInstalled()});
        const auto item = screenshotItem();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->at("scheme"), Value(kScheme));
        // The image key is still present with empty bytes, so readers of the item need no special
        // case for a missing key.
        EXPECT_EQ(item->at("image_data"), Value(Value::Bytes{}));
        EXPECT_NE(tirel::testing::logLines().back().find("not ready in time"), std::string::npos);

        // The archived bytes themselves are kept, so the comparison after the late picture notices
        // a rewrite of the item that changes its data.
        const auto before = currentPlatform().pasteboard().dataForType(ZobRoute::kScreenImageType);
        // Runs the late job and its completion. It also empties the queue, so the next round
        // starts with nothing held.
        queue->runAll();
        manualLoop().runUntilIdle();
        EXPECT_EQ(app().openedURLs().size(), opened + 1) << "handed over once";
        EXPECT_EQ(results.size(), installed ? 0u : 1u);
        EXPECT_EQ(currentPlatform().pasteboard().dataForType(ZobRoute::kScreenImageType), before);
    }
}

// An order that has ended (its result came another way, or another order replaced it) before
// its hand-off is carried out gets none: nothing on the pasteboard, no app, no store page, no
// callback; whether the picture comes or the deadline.
TEST_F(HeldRoute, TheHandOffOfAnOrderThatHasEndedIsNotMade) {
    for (const bool installed : {true, false}) {
        for (const bool byDeadline : {false, true}) {
            SCOPED_TRACE(std::string(installed ? "the wallet there" : "the wallet missing") +
                         (byDeadline ? ", at the deadline" : ", with the picture"));
            app().setInstalled("zobrel", installed);
            // A new ticket for each round, because closing one is final for the order it stands
            // for in this test.
            tirel::OrderTicket order;
            // The last argument is called when the order is handed over. It writes to the same
            // list as the registered apps, so one check for an empty list covers both.
            route.callWithInfo(std::string(kOrder), std::string(kScheme), GatewayRoute::Wallet{}, collect(),
                               order, [this] { handedTo.push_back("handed over"); });
            // Closed after the call but before the picture or the deadline, so the route has to
            // look at the ticket at the moment of the hand-off and not only when it is called.
            order.close();
            if (byDeadline) {
                // Passes the deadline with the picture still held, so the timer alone would
                // trigger the hand-off.
                manualLoop().advance(ZobRoute::kPictureDeadline * 2);
                // Dropped without being run, so that this round's work does not turn up in the
                // next one.
                queue->held.clear();
            } else {
                queue->runAll();
            }
            // When the picture came first, the deadline has not passed yet. Moving the clock on
            // shows that it does not bring the hand-off back.
            manualLoop().advance(ZobRoute::kPictureDeadline * 2);
            EXPECT_TRUE(app().openedURLs().empty());
            EXPECT_TRUE(handedTo.empty());
            EXPECT_TRUE(results.empty());
            EXPECT_FALSE(currentPlatform().pasteboard().dataForType(ZobRoute::kScreenImageType));
        }
    }
}

TEST_P(Route, UnknownRouteCodesAnswerAtOnceAndOpenNothing) {
    // The ways that are the facade's to follow.
    const std::vector<GatewayRoute> ways = {
        GatewayRoute::failure(tirel::platform::Error("系统繁忙，请稍后再试", 1000)),
        GatewayRoute::DownloadOffer{"t", "m", "o", "c", std::string("js://exit"), std::string("")},
    };
    for (const GatewayRoute& way : ways) {
        results.clear();
        route.callWithInfo(std::string(kOrder), std::string(kScheme), way, collect());
        // Nothing has run the loop or finished queued work since the call, so the answer must have
        // come from inside it.
        ASSERT_EQ(results.size(), 1u) << way.name();
        EXPECT_EQ(results[0], Value::dict({{"memo", "未知支付错误"}, {"result", "4000"}, {"status", ""}})) << way.name();
    }
    EXPECT_TRUE(app().openedURLs().empty());
    EXPECT_FALSE(currentPlatform().pasteboard().dataForType(ZobRoute::kScreenImageType));
}

// Missing optionals become empty strings, with all three JSON keys still there, and the hand-off
// is made all the same.
TEST_P(Route, AbsentInfoAndSchemeAreHandedOverAsEmptyTexts) {
    route.callWithInfo(std::nullopt, std::nullopt, GatewayRoute::Wallet{}, collect());
    ASSERT_TRUE(finishQueuedWork());
    ASSERT_EQ(app().openedURLs().size(), 1u);
    EXPECT_EQ(handOffJson(app().openedURLs()[0]),
              Value::dict({{"dataString", ""}, {"fromAppUrlScheme", ""}, {"requestType", "Fendix"}}));
    const auto item = screenshotItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->at("scheme"), Value(""));
}

TEST_P(Route, TheWebCashiersResultBecomesThePaymentResult) {
    struct Case {
        const char* name;
        std::string closing;  // where the cashier's page navigates, or "close" for the toolbar
        Value expected;
    };
    // The memo is passed on as it stands while the result is percent-decoded: a%20b stays a%20b,
    // but x%3Dy becomes x=y. A missing end_code counts as 6001. In the fourth case %FF decodes to
    // a byte that is not valid UTF-8, and the expected dictionary then has no result key at all.
    const std::vector<Case> cases = {
        {"status, memo and result", "sdklite://h5quit?end_code=E&memo=a%20b&result=x%3Dy",
         PaymentResult::make("E", "a%20b", "x=y")},
        {"no end_code", "sdklite://h5quit?memo=m", PaymentResult::make("6001", "m", "")},
        {"no result at all", "sdklite://h5quit", PaymentResult::make("6001", "", "")},
        {"a result that does not decode", "sdklite://h5quit?end_code=9000&result=%FF",
         Value::dict({{"resultStatus", "9000"}, {"memo", ""}})},
        {"the return address", "myapp://back/done?end_code=9000&result=ok", PaymentResult::make("9000", "", "ok")},
        {"the service's quit address", Settings::shared().serviceQuitUrl(),
         PaymentResult::make("6001", PaymentResult::kMemoServiceQuit, "")},
        {"the toolbar's close button", "close", PaymentResult::make("6001", PaymentResult::kMemoCashierClosed, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        // The second field is the return address. The fifth case closes the cashier by going to a
        // longer address that starts with it, and its query is read like that of the quit command.
        route.callWithInfo(std::string(kOrder), std::string(kScheme), GatewayRoute::WebCashier{kCashierPage, "myapp://back"},
                           collect());
        const auto cashier = route.wapViewController();
        ASSERT_TRUE(cashier);
        EXPECT_EQ(cashier->urlStr(), kCashierPage);
        EXPECT_EQ(cashier->view()->superview(), window) << "shown at once";
        // Lets the first load fail before a page is put on show, so that its end does not
        // interfere with the case's closing step.
        manualLoop().runUntilIdle();
        showCashierPage(*cashier);
        if (c.closing == "close") {
            ASSERT_TRUE(cashier->toolbar());
            cashier->toolbar()->shutDown();
        } else {
            // A refused navigation means the address was taken as a command to the cashier and not
            // loaded as a page.
            EXPECT_FALSE(cashier->wapPayView()->navigate(c.closing));
        }
        // Gives the closing animation and the answer time to finish, so that a second answer would
        // be counted too.
        manualLoop().advance(1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], c.expected) << Json::write(results[0]);
        EXPECT_EQ(route.wapViewController(), cashier) << "kept after it closed";
    }
}

// A cashier answers the callback of the call that showed it, not one set later (another
// order's); nothing once that order has ended or the route is gone.
TEST_P(Route, ACashierAnswersItsOwnCallsCallbackWhileItsOrderAndRouteLast) {
    // Held by pointer and not taken from the fixture, because one case destroys the route while
    // its cashier is open.
    auto own = std::make_unique<ZobRoute>();
    std::vector<std::string> calls;
    // Each callback records its own name, so the list shows which one was answered as well as how
    // often.
    const auto callback = [&calls](const std::string& name) {
        return [&calls, name](const Value&) { calls.push_back(name); };
    };
    struct Case {
        const char* name;
        std::function<void(tirel::OrderTicket&)> meanwhile;  // while the cashier is open
        bool delivered;
    };
    const std::vector<Case> cases = {
        {"another callback set later", [&](tirel::OrderTicket&) { own->setResultBlock(callback("later")); }, true},
        {"its order ended", [](tirel::OrderTicket& order) { order.close(); }, false},
        {"its route gone", [&](tirel::OrderTicket&) { own.reset(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // Needed after a case that destroyed the route. The cases capture the pointer by
        // reference, so they act on the new route.
        if (!own) own = std::make_unique<ZobRoute>();
        tirel::OrderTicket order;
        own->callWithInfo(std::string(kOrder), std::string(kScheme), GatewayRoute::WebCashier{kCashierPage, ""},
                          callback("own"), order);
        // The test's own reference keeps the cashier alive after the route is gone, so it can
        // still be told to quit.
        const auto cashier = own->wapViewController();
        c.meanwhile(order);
        cashier->wapPayView()->navigate("sdklite://h5quit?end_code=9000");
        manualLoop().advance(1);
        EXPECT_EQ(calls, c.delivered ? std::vector<std::string>{"own"} : std::vector<std::string>{});
        // Closing does not depend on whether the answer is delivered. A cashier left on the window
        // would cover the app with nobody to remove it.
        EXPECT_EQ(cashier->view()->superview(), nullptr) << "the cashier still closes";
    }
}

TEST_P(Route, SlidesTheViewInFromTheRightHandEdge) {
    struct Case {
        const char* version;
        int orientation;
        Rect start;  // on a 320 x 568 screen
        double angle;
    };
    // Before version 8 the status bar orientation decides the start and the turn. On a 320 by 568
    // screen, orientation 4 starts 568 above it with a quarter turn back, 3 starts 568 below with
    // a quarter turn forward, 2 starts 320 to the left with a half turn, and 1 and 0 start 320 to
    // the right without a turn. Version 8.0 with orientation 4 starts at the right all the same,
    // as the orientation no longer counts.
    const std::vector<Case> cases = {
        {"8.1", 1, Rect(320, 0, 320, 568), 0},
        {"8.0", 4, Rect(320, 0, 320, 568), 0},
        {"7.1.2", 4, Rect(0, -568, 320, 568), -std::numbers::pi / 2},
        {"7.1", 3, Rect(0, 568, 320, 568), std::numbers::pi / 2},
        {"7.1", 2, Rect(-320, 0, 320, 568), std::numbers::pi},
        {"6.1", 1, Rect(320, 0, 320, 568), 0},
        {"7.0", 0, Rect(320, 0, 320, 568), 0},
    };
    const Rect screen = app().mainScreen().bounds();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " orientation " + std::to_string(c.orientation));
        currentPlatform().device().setSystemVersion(c.version);
        app().setStatusBarOrientation(c.orientation);
        // Looking at the first character is enough for the single-digit versions listed. A case
        // with a two-digit version would need a real comparison.
        const bool before8 = c.version[0] != '8';
        auto controller = std::make_shared<tirel::platform::ViewController>();
        // Before 8 an earlier turn of the view is replaced; from 8 on the view is not turned.
        if (before8) controller->view()->setTransform(AffineTransform::rotation(1.0));
        route.presentViewController(controller);

        const auto view = controller->view();
        EXPECT_EQ(window->subviews().back(), view) << "the topmost subview of the first window";
        // The loop has not moved since the call, so the presentation still shows the start of the
        // slide even though the view's final frame may already be set.
        expectNear(view->presentation().frame(), c.start);
        EXPECT_EQ(view->transform(), AffineTransform::rotation(c.angle));
        // Half of the slide: the view must have left its start and not yet reached the screen. The
        // second step brings the total to 0.3, when it must be at rest.
        manualLoop().advance(0.15);
        EXPECT_NE(view->presentation().frame(), c.start) << "moving";
        EXPECT_NE(view->presentation().frame(), screen) << "not there yet";
        manualLoop().advance(0.15);
        expectNear(view->presentation().frame(), screen);
        // The view's own frame is set and not interpolated, so it is compared exactly, unlike the
        // presentation above.
        EXPECT_EQ(view->frame(), screen);
    }
}

TEST_P(Route, WithoutAWindowTheCashierAnswersAsClosedLater) {
    // With no window there is nothing to put the cashier on, yet the caller still has to get an
    // answer.
    app().removeWindow(window);
    route.callWithInfo(std::string(kOrder), std::string(kScheme), GatewayRoute::WebCashier{kCashierPage, ""},
                       collect());
    EXPECT_TRUE(results.empty()) << "not from inside the call";
    manualLoop().runUntilIdle();
    ASSERT_EQ(results.size(), 1u);
    // The memo is empty here, which tells this case from the toolbar's close button, whose answer
    // has the same code.
    EXPECT_EQ(results[0], PaymentResult::make("6001", "", ""));
}

TEST_P(Route, PortalAuthorisationOpensThePlatformEntry) {
    // Single letters make each field easy to find in the address below: A arrives as thirdpartyId,
    // P as pid and R as redirectUri.
    const ZobAuthInfo info("A", "P", "R");
    route.setInfoStr("kept");
    route.authWithInfo(info, GatewayRoute::Wallet{}, collect());
    // Checked without running the loop, so the portal is opened from inside the call and no
    // screenshot item is waited for.
    EXPECT_EQ(app().openedURLs(),
              std::vector<std::string>{"zobrelauth://platformapi/startapp?appId=20000122&approveType=005&scope=velko&"
                                       "prodcutId=WAP_FAST_LOGIN&thirdpartyId=A&redirectUri=R&pid=P"});
    EXPECT_EQ(route.infoStr(), std::optional<std::string>("kept")) << "only the callback is stored";
    EXPECT_TRUE(route.resultBlock());
    EXPECT_TRUE(results.empty());

    // Not openable at that moment: nothing happens.
    app().setInstalled("zobrelauth", false);
    route.authByPortalWithInfo(info);
    EXPECT_EQ(app().openedURLs().size(), 1u);

    // Ways other than the wallet's and the web cashier's do nothing.
    app().setInstalled("zobrelauth", true);
    // The count stays at one although the portal can be opened again, so it is the way that stops
    // these calls and not a missing app.
    for (const GatewayRoute& way : {GatewayRoute(GatewayRoute::Fendix{}), GatewayRoute::failure({"e", 1})})
        route.authWithInfo(info, way, collect());
    EXPECT_EQ(app().openedURLs().size(), 1u);
    EXPECT_FALSE(route.wapViewController());
    EXPECT_TRUE(results.empty());
}

TEST_P(Route, WebAuthorisationShowsTheCashierLaterAndPassesItsResultOn) {
    struct Case {
        const char* name;
        std::string closing;
        Value expected;
    };
    // The pairs of the redirect address's query become the answer as they stand, so a%20b keeps
    // its escape. Closing by the button hands on the cashier's own dictionary, while quitting
    // without a result gives an error in place of a payment code.
    const std::vector<Case> cases = {
        {"the redirect address with one pair, undecoded", "myapp://auth/done?auth_code=a%20b",
         Value::dict({{"auth_code", "a%20b"}})},
        {"the close button: the cashier's own dictionary", "close", PaymentResult::closedCashierResult()},
        {"closed without a result", "sdklite://h5quit",
         Value::dict({{"error", tirel::platform::Error("H5授权失败", 1000)}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        route.authWithInfo(ZobAuthInfo("A", "P", "myapp://auth"), GatewayRoute::WebCashier{kCashierPage, ""},
                           collect());
        const auto cashier = route.wapViewController();
        ASSERT_TRUE(cashier);
        // The redirect address travels to the cashier as its parameter string, which lets it
        // recognise the navigation that ends the authorisation.
        EXPECT_EQ(cashier->paramsStr(), std::optional<std::string>("myapp://auth"));
        // Asks whether the view is loaded and not for the view itself, since asking for a
        // controller's view can be what creates it.
        EXPECT_FALSE(cashier->isViewLoaded()) << "shown after the call has returned";
        manualLoop().runUntilIdle();
        EXPECT_EQ(cashier->view()->superview(), window);
        showCashierPage(*cashier);
        if (c.closing == "close") {
            ASSERT_TRUE(cashier->toolbar());
            cashier->toolbar()->shutDown();
        } else {
            EXPECT_FALSE(cashier->wapPayView()->navigate(c.closing));
        }
        manualLoop().advance(1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], c.expected) << Json::write(results[0]);
    }
}

// The web authorisation's cashier makes its view (the web view, which starts its page) in one
// run-loop task and is put on the window in the next. Between the two its view is made but not
// on the window. An authorisation that ended before either task shows nothing and answers
// nobody (and no view is made when it ended before the first); a window gone by then makes it
// answer as closed; otherwise the cashier is put on the window, once.
TEST_P(Route, TheWebAuthorisationsCashierIsMadeInOneTaskAndShownInTheNext) {
    std::unique_ptr<ZobRoute> own;
    tirel::OrderTicket order;
    std::vector<std::shared_ptr<ZobWapPayViewController>> replacements;
    // The ticket is taken by value, yet closing the outer one still has to end the authorisation:
    // copies of a ticket stand for the same order.
    const auto authorise = [&](tirel::OrderTicket ticket) {
        own->authWithInfo(ZobAuthInfo("A", "P", "myapp://auth"), GatewayRoute::WebCashier{kCashierPage, ""}, collect(),
                          std::move(ticket));
    };
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        bool shown;                // the first cashier, on the window
        bool replacementShown;     // the cashier of an authorisation that replaced it
        std::vector<Value> answers;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}, true, false, {}},
        {"its order ended", [&] { order.close(); }, false, false, {}},
        {"replaced by another authorisation",
         [&] {
             // The old order is closed before the new authorisation starts, and the new one gets a
             // ticket of its own, so closing the first cannot end the second. Its cashier is saved
             // because the route now returns that one.
             order.close();
             authorise(tirel::OrderTicket());
             replacements.push_back(own->wapViewController());
         },
         false, true, {}},
        {"its route gone", [&] { own.reset(); }, false, false, {}},
        {"the window gone", [&] { app().removeWindow(window); }, false, false,
         {Value::dict({{"error", tirel::platform::Error("H5授权失败", 1000)}})}},
    };
    for (const bool between : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (between ? ", between the tasks" : ", before the first task"));
            results.clear();
            replacements.clear();
            // Each round gets a new window, so a cashier shown in an earlier round is not found
            // among the subviews. After a round that removed the window itself, it is already off
            // the application at this point.
            app().removeWindow(window);
            window = tirel::platform::Window::create();
            window->makeKeyAndVisible();
            own = std::make_unique<ZobRoute>();
            // A new ticket, as the round before may have closed the old one.
            order = tirel::OrderTicket();
            authorise(order);
            // Kept by the test so that its view can be checked even when the route has let the
            // cashier go.
            const auto cashier = own->wapViewController();
            ASSERT_TRUE(cashier);
            if (between) {
                // Runs after the first task, which posts the second behind it.
                currentPlatform().runLoop().post([&] {
                    EXPECT_TRUE(cashier->isViewLoaded()) << "made in the first task";
                    // If the check above fails, asking for the view here would make it and confuse
                    // the checks that follow.
                    if (cashier->isViewLoaded()) {
                        EXPECT_EQ(cashier->view()->superview(), nullptr) << "not yet shown";
                    }
                    c.meanwhile();
                });
            } else {
                // Nothing has run on the loop yet, so the change comes before the cashier's view
                // is made.
                c.meanwhile();
            }
            // Long enough for both tasks, and for those of a replacing authorisation, which are
            // posted later.
            manualLoop().advance(1);

            std::vector<const tirel::platform::View*> expected, onWindow;
            // The view is asked for only when it should be on the window. Otherwise this line
            // could make it and spoil the check below that it was never loaded.
            if (c.shown) expected.push_back(cashier->view().get());
            if (c.replacementShown) {
                ASSERT_EQ(replacements.size(), 1u);
                expected.push_back(replacements[0]->view().get());
            }
            for (const auto& view : window->subviews()) onWindow.push_back(view.get());
            // Comparing whole lists also catches a view put on the window twice, or one that
            // should not be there.
            EXPECT_EQ(onWindow, expected);
            // Left out for a change between the tasks, because by then the first task has already
            // made the view.
            if (!between && !c.shown) {
                EXPECT_FALSE(cashier->isViewLoaded()) << "no view for what is not shown";
            }
            // Of the cases listed, only the one whose order ended gets here: a destroyed route
            // cannot be asked, a replaced one holds the new cashier, and a lost window leads to an
            // answer.
            if (own && !c.shown && !c.replacementShown && c.answers.empty()) {
                EXPECT_EQ(own->wapViewController(), nullptr) << "an ended authorisation's cashier is let go";
            }
            EXPECT_EQ(results, c.answers);
        }
    }
}

// The TEST_P bodies above run only through this instantiation, once per queue mode. The HeldRoute
// tests bring their own queue and are not part of it.
TIREL_IN_BOTH_QUEUE_MODES(Route);

}  // namespace
