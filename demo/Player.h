#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tirel::platform {
class WebView;
struct HttpOutcome;
struct HttpRequest;
}  // namespace tirel::platform

namespace tirel::demo {

class FlowRun;

// The scripted player. With the real web engine it does only what a person does: it types into
// the page's fields and taps its buttons and links (through the page's DOM), and the page's own
// script does the rest (the list's check, the login form, the order, the commands). The
// headless web view runs no script, so there the player also does what the page's script
// would: it reads the page's signed list from its fragment, asks the operator over HTTP what
// the script asks, and navigates the page's web view to the command address the page would go
// to (WebView::navigate, which reaches the SDK exactly as the page's own navigation does).
// Every step is a line in the timeline; a step that does not happen is a problem of the flow.
// Lives for one flow; run-loop thread only.
class Player {
public:
    explicit Player(FlowRun& run);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The login page's form: the player ticks "keep me logged in".
    void keepLoggedIn(platform::WebView& page);
    // The login page's form: the player types the user name and password and taps "Log in".
    void logIn(platform::WebView& page, const std::string& userName, const std::string& password);
    // The user centre's Close button.
    void closeCenter(platform::WebView& page);
    // The pay page's button for the payment service, which leads to the zobrel command with the
    // merchant order the page fetches; `beforeHandOver` sees the order first (with the engine,
    // on the operator's thread, before the page has it). False when the step failed.
    bool payWithService(platform::WebView& page, const std::function<void(const std::string& order)>& beforeHandOver);
    // The result view's "Back to the game", which sends the pay command with `message`.
    void backToGame(platform::WebView& page, const std::string& message);
    // The web cashier's Pay button, for the given trade.
    void payInCashier(platform::WebView& cashier, const std::string& trade);

    // Waits for the SDK page `file` ("login.html") to be open on the game's root controller and
    // shown; its web view, or nothing.
    std::shared_ptr<platform::WebView> waitForPage(const std::string& file);
    // The page's check of its own signed list (GET /sdk/verify with the list); true when the
    // operator accepts it.
    bool verifyList(platform::WebView& page);
    // The login page's form: POST /sdk/login/form with the user name and password; the login
    // command address the page goes to on success, or nothing.
    std::optional<std::string> submitLogin(platform::WebView& page, const std::string& userName,
                                           const std::string& password);
    // The pay page's button for the payment service: GET /sdk/pay/order with the list; the
    // merchant order, or nothing.
    std::optional<std::string> fetchOrder(platform::WebView& page);
    // The page goes to `address`. The timeline shows `description` instead of the address,
    // which may carry secrets.
    void navigate(platform::WebView& page, const std::string& address, const std::string& description);
    // The pay page's result: the message the SDK put into the page (which its button sends
    // back) and what the result view shows a person (a sentence for a failure).
    struct Result {
        std::string message;
        std::string shown;
    };
    // Waits for the SDK's result script in the pay page and the result view it leads to.
    std::optional<Result> waitForResult(platform::WebView& page);

    // Waits for the web cashier to be on the screen with its page loaded; its web view.
    std::shared_ptr<platform::WebView> waitForCashierPage();

private:
    bool engine() const;
    // Runs a script of the player's (a tap, typing) in the page.
    void act(platform::WebView& page, const std::string& script);
    // Waits until the page's script expression holds.
    bool waitForPage(platform::WebView& page, const std::string& condition, const std::string& what);
    // Sends a request the way the page's script would and waits for the answer; a transport
    // failure is a problem of the flow.
    std::optional<platform::HttpOutcome> fetch(const platform::HttpRequest& request, const std::string& what);
    // The page's address (with its list), as the web view requested it.
    std::string pageAddress(platform::WebView& page) const;
    // The operator's base, from the page's address.
    std::string origin(platform::WebView& page) const;

    FlowRun& run_;
};

}  // namespace tirel::demo
