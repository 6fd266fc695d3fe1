// A Linux game with the real web engine in a desktop window: the operator's login page runs
// its own scripts, a person logs in (user "player", password "secret") against the sandbox on
// this machine, and the game greets the account. With --play the program types and taps in
// the page itself, for a run without a person (under xvfb-run where there is no display).
#include <cstdio>
#include <memory>
#include <string>

#include <tirel/platform/gtk/DesktopHost.h>
#include <tirel/platform/linux/BundleLocation.h>
#include <tirel/sandbox.h>
#include <tirel/tirel.h>

using namespace tirel;

int main(int argc, char** argv) {
    const bool play = argc > 1 && std::string(argv[1]) == "--play";
    const auto folder = platform::BundleLocation::programFolder();

    // GTK, the platform with the web engine, the GLib-driven run loop and the window, at once.
    std::string why;
    auto host = platform::DesktopHost::start({folder / "desktop-data", folder / "bundle", "My game"}, &why);
    if (!host) {
        std::fprintf(stderr, "desktop-example: %s\n", why.c_str());
        return 1;
    }
    if (!host->storeProblem().empty()) std::printf("nothing will be remembered: %s\n", host->storeProblem().c_str());

    const auto sandbox = sandbox::Sandbox::start("com.example.mygame");
    if (!sandbox) return 1;
    const auto root = host->rootViewController();

    bool loggedIn = false;
    host->platform()->notificationCenter().addObserver(
        root.get(), tirelLoginNotification, nullptr, [&](const platform::Notification&) {
            std::printf("logged in as %s\n", TirelLoginInfo::getInstance().openId().value_or("?").c_str());
            loggedIn = true;
        });
    TirelSDKMgr::getInstance().openLogin(sandbox->account().appId, sandbox->account().appKey, root);

    // What a person does in the page, done by the program: once the page has checked its list
    // and shows its form, the name and password go in and the form is sent.
    platform::Timer player;
    if (play) {
        player = host->runLoop().every(0.1, [&] {
            const auto page = sandbox::HostedPagePlayer::shownPage(*root, "login.html");
            if (!page || page->evaluateJavaScript("String(!document.getElementById('main').hidden)") != "true") return;
            page->evaluateJavaScript("document.getElementById('username').value = 'player';"
                                     "document.getElementById('password').value = 'secret';"
                                     "document.getElementById('main').requestSubmit();");
            player.invalidate();
        });
    }

    host->runUntil([&] { return loggedIn; }, play ? 30.0 : 600.0);
    return loggedIn ? 0 : 1;
}
