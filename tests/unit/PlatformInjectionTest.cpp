// Objects made with a platform of their own work with it, whatever platform is installed, and
// so does everything they make; the shared instances follow the installed one; with none
// installed the SDK stops at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <tirel/testing/MemoryPlatform.h>
#include <tirel/platform/PlatformBinding.h>
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/testing/ManualRunLoop.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include "sdk/gateway/QZNetwork.h"
#include "sdk/pay/ZobrelSDKImpl.h"
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/platform/headless/HeadlessWebView.h>
#include <tirel/sandbox/OperatorPages.h>
#include "sdk/cashier_ui/UIViewQZEX.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/TestPlatform.h"

namespace {

using tirel::testing::FakeHttpClient;
namespace platform = tirel::platform;

// A second platform beside the installed one, with an HTTP client that records what it is sent.
struct OwnPlatform {
    // Declared before the platform because members are initialised in order of declaration, and
    // the platform's initialiser uses it.
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    // The platform shares the client with the test, which can then read the recorded requests. The
    // run loop gets no handle here: the tests using this type look at what was sent directly after
    // the call.
    std::shared_ptr<platform::Platform> platform = std::make_shared<platform::Platform>(
        platform::MemoryPlatform::services(std::make_shared<platform::ManualRunLoop>(), http));
};

TEST(PlatformInjection, TheManagerSendsThroughItsOwnPlatform) {
    // The installed client is the witness: it has to stay empty while the manager's own client
    // receives the request. Checking only one of the two would miss a request sent through both.
    const auto installed = FakeHttpClient::install();
    OwnPlatform own;
    tirel::TirelSDKMgr manager{platform::PlatformBinding(own.platform)};
    manager.setServer_url("http://127.0.0.1:9");
    manager.setCredentials("app", "key", std::nullopt);
    manager.log("s1", "level_up", 3, "r");
    // Exactly one request is required before the next line reads the first.
    ASSERT_EQ(own.http->sent().size(), 1u);
    EXPECT_NE(own.http->sent()[0].request.url.find("/service/log"), std::string::npos);
    EXPECT_TRUE(installed->sent().empty());
}

// Client, facade and implementation are each given the platform explicitly. If one of them fell
// back to the installed platform, its request would appear in the other client.
TEST(PlatformInjection, TheFacadeAndItsGatewayClientUseTheirOwnPlatform) {
    const auto installed = FakeHttpClient::install();
    OwnPlatform own;
    tirel::QZNetwork network{platform::PlatformBinding(own.platform)};
    tirel::ZobrelSDK facade(platform::PlatformBinding(own.platform),
                            std::make_unique<tirel::ZobrelSDK::Impl>(platform::PlatformBinding(own.platform), network));
    // No wallet app on the own platform: the order goes to the gateway.
    facade.payOrder(std::string("partner=\"p\"&out_trade_no=\"1\""), std::string("com.example.game"),
                    [](const platform::Value&) {});
    EXPECT_EQ(own.http->sent().size(), 1u);
    EXPECT_TRUE(installed->sent().empty());
}

TEST(PlatformInjection, ByDefaultTheInstalledPlatformIsUsed) {
    const auto installed = FakeHttpClient::install();
    // Made without a binding, so the manager goes to whatever platform is installed. This is the
    // counterpart of the two tests above.
    tirel::TirelSDKMgr manager;
    manager.setServer_url("http://127.0.0.1:9");
    manager.log("s1", "level_up", 3, "r");
    EXPECT_EQ(installed->sent().size(), 1u);
}

// A platform of the test's own in memory, with a window, the web views it made, the
// notifications posted on it and the requests sent through it.
struct Side {
    // The shared members below have their values before this body runs, since their initialisers
    // come first. Platform and window are built here because they need the changed services, and
    // the window needs the finished platform.
    Side() {
        auto services = platform::MemoryPlatform::services(loop, http);
        // The factory keeps a shared pointer to the list instead of this, so it does not depend on
        // where the Side lives. Each view it makes is noted and returned, so test and SDK work on
        // the same object.
        services.makeWebView = [made = webViews](const platform::Platform& host) {
            made->push_back(platform::HeadlessWebView::create(host));
            return made->back();
        };
        // The factory has to be in place by now, since the services are moved into the platform
        // here.
        platform = std::make_shared<platform::Platform>(std::move(services));
        window = platform::Window::create(platform::PlatformBinding(platform));
        window->makeKeyAndVisible();
        for (const char* name : {tirel::tirelLoginNotification, tirel::tirelPaytNotification}) {
            // The address of the list serves as the observer and is different for each side. The
            // handler holds the list by shared pointer, so it stays valid as long as the
            // registration does.
            platform->notificationCenter().addObserver(
                posted.get(), name, nullptr,
                [posted = posted](const platform::Notification& n) { posted->push_back(n.name); });
        }
    }

    std::shared_ptr<platform::ManualRunLoop> loop = std::make_shared<platform::ManualRunLoop>();
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<std::vector<std::shared_ptr<platform::HeadlessWebView>>> webViews =
        std::make_shared<std::vector<std::shared_ptr<platform::HeadlessWebView>>>();
    std::shared_ptr<std::vector<std::string>> posted = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<platform::Platform> platform;
    std::shared_ptr<platform::Window> window;
};

// A manager and a facade given `bound`, while `installed` is installed; the game's view
// controller is on the bound platform's window.
struct Probe {
    static constexpr const char* kCdn = "http://cdn.op.example";
    static constexpr const char* kPage = "http://cdn.op.example/static/sdk/pay.html?201504211";

    // By the time this body runs both sides and the manager exist, and the manager is already
    // bound. Installing the other platform afterwards sets the trap: anything that asks for the
    // current platform lands on the wrong side.
    Probe() {
        platform::Platform::install(installed.platform);
        manager.setCdn_server_url(kCdn);
        manager.setServer_url("http://sdk.op.example");
        manager.setCredentials("app", "key", std::nullopt);
        manager.setWebViewWidth(320);
        manager.setWebViewHeight(320);
        manager.setScreenWidth(320);
        manager.setScreenHeight(568);
        // The controller was made without a platform, so it is tied to the bound one here, before
        // it becomes the root of that window.
        parent->setPlatform(platform::PlatformBinding(bound.platform).held());
        bound.window->setRootViewController(parent);
    }

    // Opens the pay page and shows its document, as the operator's CDN sent it.
    platform::HeadlessWebView& openPage() {
        manager.openUrl(parent, kPage);
        // Relies on openUrl having made a web view on the bound platform; back() on an empty list
        // is undefined. The last entry is the page just opened.
        auto& page = *bound.webViews->back();
        page.loadHTMLString("<html>pay</html>", kPage);
        // Runs the work that the load has queued, so that a command sent by the caller meets a
        // page that has finished loading.
        bound.loop->runUntilIdle();
        // The reference stays good for the life of the probe, because the list keeps a shared
        // pointer to the view.
        return page;
    }

    Side installed;
    // Must stand before the manager, whose initialiser reads this side's platform.
    Side bound;
    tirel::TirelSDKMgr manager{platform::PlatformBinding(bound.platform)};
    std::shared_ptr<platform::ViewController> parent = std::make_shared<platform::ViewController>();
};

// What of an effect landed on one side.
size_t sentCount(const Side& side) { return side.http->sent().size(); }
// Counts the posts of one name, so the login and pay notifications, which share a list, can be
// told apart.
size_t postedCount(const Side& side, const std::string& name) {
    return static_cast<size_t>(std::count(side.posted->begin(), side.posted->end(), name));
}
// Counts how many of the keys have a value, not what the values are. Each has_value() adds 1 or 0,
// so with one default and one keychain entry present the result is 2.
size_t storedCount(const Side& side, std::initializer_list<const char*> defaults,
                   std::initializer_list<const char*> keychain = {}) {
    size_t count = 0;
    for (const char* key : defaults) count += side.platform->userDefaults().stringForKey(key).has_value();
    for (const char* key : keychain) count += side.platform->keychain().stringForKey(key).has_value();
    return count;
}
size_t loadingBoxCount(const Side& side) { return tirel::UIViewQZEX::isLoadingShown(*side.platform) ? 1 : 0; }

// Each case performs one action and a function that measures it on either side. The same measure
// is used for both platforms, so the zero on the installed side is known to come from a check that
// can find something.
TEST(PlatformInjection, EveryEffectOfABoundManagerAndFacadeLandsOnTheirPlatform) {
    struct Case {
        const char* name;
        std::function<void(Probe&)> act;
        std::function<size_t(const Side&)> landed;  // how much of the effect is on a side
    };
    const std::string order = "partner=\"p\"&out_trade_no=\"1\"&total_fee=\"0.01\"";
    // Where an action has several effects, their counts are added up. On the bound side any one of
    // them makes the sum positive, but on the installed side the sum is zero only if none of them
    // strayed there. A login could count 3: open_id, login_key and the notification.
    const std::vector<Case> cases = {
        {"the page's web view is made", [](Probe& p) { p.manager.openUrl(p.parent, Probe::kPage); },
         [](const Side& s) { return s.webViews->size(); }},
        {"sdk://changeServer= writes the user defaults",
         [](Probe& p) { p.openPage().navigate("sdk://changeServer=http://changed.example"); },
         [](const Side& s) { return storedCount(s, {"server_url"}); }},
        {"sdk://set writes the user defaults and the keychain",
         [](Probe& p) { p.openPage().navigate("sdk://set?colour=red&login_key=LK9"); },
         [](const Side& s) { return storedCount(s, {"colour"}, {"login_key"}); }},
        {"sdk://pay= posts the pay notification", [](Probe& p) { p.openPage().navigate("sdk://pay=done"); },
         [](const Side& s) { return postedCount(s, tirel::tirelPaytNotification); }},
        {"sdk://login stores the session and posts the login notification",
         [](Probe& p) { p.openPage().navigate("sdk://login?open_id=u9&token=t9&timestamp=9&login_key=LK9"); },
         [](const Side& s) {
             return storedCount(s, {"open_id"}, {"login_key"}) + postedCount(s, tirel::tirelLoginNotification);
         }},
        {"the event report is sent", [](Probe& p) { p.manager.log("s1", "level_up", 3, "r"); }, sentCount},
        {"the page's zobrel order goes to the gateway with the loading box up",
         [order](Probe& p) { p.openPage().navigate(tirel::sandbox::OperatorPages::zobrelCommand(order)); },
         [](const Side& s) { return sentCount(s) + loadingBoxCount(s); }},
        {"the facade's gateway request reads the device identity and raises the loading box",
         [order](Probe& p) { p.manager.paymentService().payOrder(order, std::string("com.example.game"), nullptr); },
         [](const Side& s) { return sentCount(s) + loadingBoxCount(s) + storedCount(s, {}, {"udid", "vimei"}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new probe for each case installs a fresh platform and starts with empty lists, so no
        // effect of an earlier case is counted.
        Probe probe;
        c.act(probe);
        // Both loops are run to the end. Work queued by mistake on the installed side would
        // otherwise still be waiting and escape the checks.
        probe.bound.loop->runUntilIdle();
        probe.installed.loop->runUntilIdle();
        EXPECT_GT(c.landed(probe.bound), 0u) << "nothing landed on the bound platform";
        EXPECT_EQ(c.landed(probe.installed), 0u) << "some landed on the installed platform";
        // These hold for every case, whatever its own measure looks at, and so catch side effects
        // that the measure does not count.
        EXPECT_TRUE(probe.installed.webViews->empty());
        EXPECT_TRUE(probe.installed.posted->empty());
        EXPECT_TRUE(probe.installed.http->sent().empty());
    }
}

TEST(PlatformInjection, ABoundManagersLoginFillsItsOwnRecordNotTheSharedOne) {
    // The shared record outlives single tests, so it is cleared first. Otherwise an open id left
    // by an earlier test would fail the check that it stays unset.
    tirel::TirelLoginInfo::getInstance().setOpenId(std::nullopt);
    Probe probe;
    probe.openPage().navigate("sdk://login?open_id=u9&token=t9&timestamp=9&login_key=LK9");
    EXPECT_EQ(probe.manager.loginInfo().openId(), "u9");
    EXPECT_FALSE(tirel::TirelLoginInfo::getInstance().openId());
    // The addresses are compared, since the question is whether it is the same facade object and
    // not whether two are equal.
    EXPECT_NE(&probe.manager.paymentService(), &tirel::ZobrelSDK::defaultService());
    EXPECT_EQ(&tirel::TirelSDKMgr().paymentService(), &tirel::ZobrelSDK::defaultService())
        << "a manager that follows the installed platform uses the shared facade";
}

// What current() hands out stays whole when another platform is installed meanwhile.
TEST(PlatformInjection, TheCurrentPlatformOutlivesItsReplacementWhileHeld) {
    const auto held = platform::Platform::current();
    // A weak pointer does not keep the platform alive. If held did not share ownership, the
    // replacement below would end the platform and the pointer would report it as expired.
    std::weak_ptr<platform::Platform> watch = held;
    tirel::testing::installFreshPlatform();
    ASSERT_FALSE(watch.expired());
    held->userDefaults().setObject("still", platform::Value("there"));
    EXPECT_EQ(held->userDefaults().stringForKey("still"), "there");
    // The new platform has user defaults of its own, so the value written to the old one must not
    // appear there.
    EXPECT_FALSE(platform::Platform::current()->userDefaults().stringForKey("still"));
}

TEST(PlatformInjectionDeathTest, APlatformWithoutAWorkQueueIsRefusedWhenMade) {
    // The block runs in a child process, which is expected to end with this text on its error
    // stream. The refusal comes at construction, before the incomplete platform could be used.
    EXPECT_DEATH(
        {
            auto services = platform::MemoryPlatform::services();
            services.workQueue = nullptr;
            platform::Platform refused(std::move(services));
        },
        "no work queue service");
}

TEST(PlatformInjectionDeathTest, WithoutAnInstalledPlatformTheSdkStopsWithAMessage) {
    // The platform is uninstalled only in the child process, so the one of the test program stays
    // in place for later tests.
    EXPECT_DEATH(
        {
            tirel::testing::uninstallPlatform();
            platform::Platform::current();
        },
        "no platform is installed");
}

}  // namespace
