// A wallet hand-off whose platform goes while the hand-off's completion is still queued on the
// threaded work queue: the host uninstalls its platform (and may destroy it, or install another)
// and its run loop goes on. The completion then does nothing: no abort, no item on either
// platform's pasteboard, no app and no store page opened, no callback. Also built into the
// ThreadSanitizer program (scripts/tsan).
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/foundation/ThreadWorkQueue.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Pasteboard.h>
#include <tirel/platform/uikit/Window.h>
#include "sdk/pay/ZobRoute.h"
#include <tirel/sdk/pay/ZobrelSDK.h>
#include "tests/support/TestPlatform.h"

namespace {

using tirel::ZobRoute;
using tirel::ZobrelSDK;
using tirel::platform::Platform;
using tirel::platform::ThreadWorkQueue;
using tirel::platform::Value;
using tirel::testing::manualLoop;

constexpr const char* kOrder = "partner=\"2088\"&out_trade_no=\"T-1\"&total_fee=\"6.00\"";
constexpr const char* kScheme = "com.tirel.game";

enum class Going { uninstalled, destroyed, replaced };

// What a platform was asked to show: the screenshot item and the URLs it opened.
struct Seen {
    bool item = false;
    std::vector<std::string> opened;
};

Seen seenOn(const Platform& platform) {
    return {platform.pasteboard().dataForType(ZobRoute::kScreenImageType).has_value(),
            platform.application().openedURLs()};
}

void runCase(Going going) {
    // The wallet app is there, on every platform of the case.
    const auto withWallet = [] {
        Platform::current()->application().registerURLHandler(ZobRoute::kWalletScheme, [](const std::string&) {});
    };
    auto queue = std::make_shared<ThreadWorkQueue>(manualLoop());
    tirel::testing::replaceServices([&](Platform::Services& s) { s.workQueue = queue; });
    withWallet();
    auto window = tirel::platform::Window::create();
    window->makeKeyAndVisible();
    std::weak_ptr<Platform> first = Platform::currentShared();

    // The worker is held at a gate, so that the hand-off's job, and its completion, wait.
    std::promise<void> gate;
    queue->dispatch([opened = gate.get_future().share()] { opened.wait(); }, nullptr);
    std::vector<Value> results;
    ZobrelSDK facade;
    facade.payOrder(kOrder, kScheme, [&results](const Value& result) { results.push_back(result); });
    auto marker = std::make_shared<bool>(false);
    queue->dispatch(nullptr, [marker] { *marker = true; });
    ASSERT_TRUE(seenOn(*first.lock()).opened.empty()) << "nothing handed over yet";

    std::shared_ptr<Platform> kept = first.lock(), second;
    window.reset();
    Platform::install(nullptr);
    if (going == Going::replaced) {
        second = std::make_shared<Platform>(tirel::platform::PlatformFactory::inMemory(
            std::static_pointer_cast<tirel::platform::ManualRunLoop>(kept->services().runLoop)));
        Platform::install(second);
        withWallet();
    }
    gate.set_value();
    if (going == Going::destroyed) {
        // The queue goes with its platform: it lets the running job finish and drops the rest.
        const Seen before = seenOn(*kept);
        EXPECT_FALSE(before.item);
        queue.reset();
        kept.reset();
        EXPECT_TRUE(first.expired());
        manualLoop().runUntilIdle();
    } else {
        ASSERT_TRUE(manualLoop().waitFor([marker] { return *marker; }, 10)) << "the queued work came back";
        const Seen onFirst = seenOn(*kept);
        EXPECT_FALSE(onFirst.item);
        EXPECT_TRUE(onFirst.opened.empty());
    }
    if (second) {
        const Seen onSecond = seenOn(*second);
        EXPECT_FALSE(onSecond.item) << "not on another platform's pasteboard";
        EXPECT_TRUE(onSecond.opened.empty()) << "no app, no store page";
    }
    EXPECT_TRUE(results.empty()) << "no callback";
}

TEST(HandOffTeardown, ACompletionWhosePlatformWasUninstalledDoesNothing) { runCase(Going::uninstalled); }

TEST(HandOffTeardown, ACompletionWhosePlatformWasDestroyedDoesNothing) { runCase(Going::destroyed); }

TEST(HandOffTeardown, ACompletionWhosePlatformWasReplacedDoesNothing) { runCase(Going::replaced); }

}  // namespace
