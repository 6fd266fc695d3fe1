// A game that logs its player in through the operator's login page, against the sandbox.
#include <cstdio>
#include <memory>
#include <string>

#include <tirel/platform/linux/BundleLocation.h>
#include <tirel/sandbox.h>
#include <tirel/tirel.h>

using namespace tirel;

int main() {
    // The run loop the game drives, the stores in a data folder of the game's, its bundle folder.
    auto loop = std::make_shared<platform::ThreadRunLoop>();
    const auto folder = platform::BundleLocation::programFolder();
    std::string storeProblem;
    auto platform = std::make_shared<platform::Platform>(
        platform::PlatformFactory::hostDefaults(folder / "login-data", folder / "bundle", loop, &storeProblem));
    platform::Platform::install(platform);
    if (!storeProblem.empty()) std::printf("nothing will be remembered: %s\n", storeProblem.c_str());

    // A window with the game's root view controller: the SDK's pages open on it.
    auto window = platform::Window::create();
    auto root = std::make_shared<platform::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();

    // The operator, the payment gateway and the wallet app on 127.0.0.1; the SDK points at them.
    const auto sandbox = sandbox::Sandbox::start("com.example.mygame");
    if (!sandbox) return 1;

    bool loggedIn = false;
    platform->notificationCenter().addObserver(root.get(), tirelLoginNotification, nullptr,
                                               [&](const platform::Notification&) {
                                                   std::printf("logged in as %s\n",
                                                               TirelLoginInfo::getInstance().openId().value_or("?").c_str());
                                                   loggedIn = true;
                                               });
    TirelSDKMgr::getInstance().openLogin(sandbox->account().appId, sandbox->account().appKey, root);

    // The headless web view runs no script, so the host plays the login page: once it has
    // loaded, it does what the page's script does when the player types and taps "Log in".
    // With the WebKit web view the page itself does this and these lines go.
    sandbox::HostedPagePlayer player(platform);
    player.whenShown(root, "login.html", 5.0, [&](std::shared_ptr<platform::WebView> page) {
        if (page) player.submitLogin(page, sandbox->account().userName, sandbox->account().password);
    });

    loop->runUntil([&] { return loggedIn; }, 10.0);
    return loggedIn ? 0 : 1;
}
