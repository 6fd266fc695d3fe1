#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tirel/export.h>

namespace tirel::platform {
class Platform;
class ViewController;
class WebView;
}  // namespace tirel::platform

namespace tirel::sandbox {

// Plays the part of the sandbox operator's hosted pages for a web view that runs no script
// (the headless one): it does what a page's script does once the person in it has acted, and
// then navigates the page's web view to the command address the page would go to, so that the
// SDK receives exactly what a real page sends. With a real web engine the pages' own scripts
// do this and nothing here is needed.
//
// Uses the given platform's run loop and HTTP client; the platform must outlive the requests.
// Pages are held weakly: a page that has closed is left alone. Run-loop thread only.
class TIREL_EXPORT HostedPagePlayer {
public:
    // A player that works with this platform's run loop and HTTP client.
    explicit HostedPagePlayer(std::shared_ptr<platform::Platform> platform);

    // The web view of the SDK page open on `root` once its document `file` ("login.html") has
    // loaded; nothing otherwise.
    static std::shared_ptr<platform::WebView> shownPage(platform::ViewController& root, std::string_view file);
    // Calls `shown` once: with the page as soon as shownPage() finds it, looking every 50 ms,
    // or with nullptr after `timeout` seconds. `root` is held weakly.
    void whenShown(const std::shared_ptr<platform::ViewController>& root, std::string file, double timeout,
                   std::function<void(std::shared_ptr<platform::WebView>)> shown);

    // The login page after the person typed a user name and a password and tapped "Log in":
    // the form goes to the operator, and its answer becomes the page's login command.
    // `done(false)` when the operator refused or did not answer.
    void submitLogin(const std::shared_ptr<platform::WebView>& page, const std::string& userName,
                     const std::string& password, std::function<void(bool)> done = {});
    // The pay page after the person tapped "Pay with Zobrel": the page fetches the merchant's
    // order and sends it with its zobrel command, which hands it to the wallet app.
    void payWithWallet(const std::shared_ptr<platform::WebView>& page, std::function<void(bool)> done = {});

    // The pay page once the SDK has shown the payment's result in it (its result script ran):
    // the person reads the message and taps "Back to the game", whose pay command carries the
    // message to the game ("TirelPay"). `done` gets the message, or nothing after `timeout`
    // seconds without a result or when the page has closed.
    void returnWhenPaid(const std::shared_ptr<platform::WebView>& page, double timeout,
                        std::function<void(std::optional<std::string>)> done);

private:
    // Calls `check` every 50 ms until it returns true or `timeout` seconds have passed; then
    // `expired` when it did not.
    void poll(double timeout, std::function<bool()> check, std::function<void()> expired);

    std::shared_ptr<platform::Platform> platform_;
};

}  // namespace tirel::sandbox
