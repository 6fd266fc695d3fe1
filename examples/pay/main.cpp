// A game that sells through the wallet app, against the sandbox: the player logs in, opens the
// pay page and pays; the wallet app reopens the game with its reply, which the SDK shows in the
// pay page, and the page tells the game.
#include <cstdio>
#include <memory>
#include <string>

#include <tirel/platform/linux/BundleLocation.h>
#include <tirel/sandbox.h>
#include <tirel/tirel.h>

using namespace tirel;

int main() {
    auto loop = std::make_shared<platform::ThreadRunLoop>();
    const auto folder = platform::BundleLocation::programFolder();
    auto platform = std::make_shared<platform::Platform>(
        platform::PlatformFactory::hostDefaults(folder / "pay-data", folder / "bundle", loop));
    platform::Platform::install(platform);

    auto window = platform::Window::create();
    auto root = std::make_shared<platform::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();

    const auto sandbox = sandbox::Sandbox::start("com.example.mygame");
    if (!sandbox) return 1;

    // The wallet app reopens the game through its bundle identifier; the reply goes to the SDK.
    platform->application().setOwnSchemes({"com.example.mygame"});
    platform->application().setOpenedURLHandler(
        [root](const std::string& url) { TirelSDKMgr::getInstance().checkZorbel(url, root); });

    auto& sdk = TirelSDKMgr::getInstance();
    // The payment's result as the SDK hands it to the pay page, typed. Only the merchant's own
    // server can confirm a payment; the status tells the game what to show meanwhile.
    std::string status;
    sdk.setPayResultHandler([&status](const PayResult& result) {
        status = result.statusCode();
        std::printf("payment: status %s (%s), memo %s\n", status.c_str(),
                    std::string(PayResult::meaning(result.status())).c_str(), result.memo().c_str());
    });
    sandbox::HostedPagePlayer player(platform);  // plays the pages: the headless web view runs no script
    std::string paid;
    auto& center = platform->notificationCenter();
    center.addObserver(root.get(), tirelLoginNotification, nullptr, [&](const platform::Notification&) {
        sdk.openPay("s1", "hero", "6", "my-callback", root);
        player.whenShown(root, "pay.html", 5.0, [&](std::shared_ptr<platform::WebView> page) {
            if (!page) return;
            player.payWithWallet(page);                    // the player taps "Pay with Zobrel"
            player.returnWhenPaid(page, 5.0, [](auto) {});  // and "Back to the game" on the result
        });
    });
    center.addObserver(root.get(), tirelPaytNotification, nullptr, [&](const platform::Notification& n) {
        paid = n.unescapedText.value_or("");
        std::printf("the pay page closed: %s\n", paid.c_str());  // its message, unescaped
    });

    sdk.openLogin(sandbox->account().appId, sandbox->account().appKey, root);
    player.whenShown(root, "login.html", 5.0, [&](std::shared_ptr<platform::WebView> page) {
        if (page) player.submitLogin(page, sandbox->account().userName, sandbox->account().password);
    });

    loop->runUntil([&] { return !paid.empty(); }, 20.0);
    return !paid.empty() && status == "9000" ? 0 : 1;
}
