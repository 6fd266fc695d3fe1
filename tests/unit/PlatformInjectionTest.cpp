// Objects made with a platform of their own work with it, whatever platform is installed; the
// shared instances follow the installed one; with none installed the SDK stops at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <tirel/testing/MemoryPlatform.h>
#include <tirel/platform/PlatformBinding.h>
#include <tirel/testing/ManualRunLoop.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include "sdk/gateway/QZNetwork.h"
#include "sdk/pay/ZobrelSDKImpl.h"
#include <tirel/sdk/pay/ZobrelSDK.h>
#include "tests/support/FakeHttpClient.h"
#include "tests/support/TestPlatform.h"

namespace {

using tirel::testing::FakeHttpClient;
namespace platform = tirel::platform;

// A second platform beside the installed one, with an HTTP client that records what it is sent.
struct OwnPlatform {
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<platform::Platform> platform = std::make_shared<platform::Platform>(
        platform::MemoryPlatform::services(std::make_shared<platform::ManualRunLoop>(), http));
};

TEST(PlatformInjection, TheManagerSendsThroughItsOwnPlatform) {
    const auto installed = FakeHttpClient::install();
    OwnPlatform own;
    tirel::TirelSDKMgr manager{platform::PlatformBinding(own.platform)};
    manager.setServer_url("http://127.0.0.1:9");
    manager.setCredentials("app", "key", std::nullopt);
    manager.log("s1", "level_up", 3, "r");
    ASSERT_EQ(own.http->sent().size(), 1u);
    EXPECT_NE(own.http->sent()[0].request.url.find("/service/log"), std::string::npos);
    EXPECT_TRUE(installed->sent().empty());
}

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
    tirel::TirelSDKMgr manager;
    manager.setServer_url("http://127.0.0.1:9");
    manager.log("s1", "level_up", 3, "r");
    EXPECT_EQ(installed->sent().size(), 1u);
}

TEST(PlatformInjectionDeathTest, WithoutAnInstalledPlatformTheSdkStopsWithAMessage) {
    EXPECT_DEATH(
        {
            tirel::testing::uninstallPlatform();
            platform::Platform::current();
        },
        "no platform is installed");
}

}  // namespace
