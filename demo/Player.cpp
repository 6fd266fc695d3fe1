/*
 * Acts as the person at the SDK's pages, in two ways chosen by engine(). With a real web engine it
 * runs scripts that type and click, and the page does the rest. Without one it does the page's
 * part too: it asks the operator over HTTP, builds the command the page would send and navigates
 * to it. Both ways leave lines in the timeline and report failures through the FlowRun, so callers
 * need not know which was taken. In a payment the calls go in order: wait for the page, verify its
 * list, pay, wait for the result, go back to the game.
 */
#include "Player.h"

#include <memory>

#include <tirel/sdk/class/TirelViewController.h>
#include "DemoGame.h"
#include "FlowRun.h"
#include "PlayerScripts.h"
#include "SdkScreen.h"
#include "Timeline.h"
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/Url.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/net/HttpClient.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/WebView.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/sandbox/OperatorPages.h>
#include <tirel/sandbox/PaymentGateway.h>
#include "RecordingOperator.h"

namespace tirel::demo {

namespace {

using platform::Value;
using sandbox::PaymentGateway;

// What a page's script allows for an answer of the operator.
constexpr double kRequestTimeout = 5.0;

// A string literal of a page script.
std::string quoted(const std::string& text) {
    // Backslashes and single quotes get a backslash in front, so it's becomes 'it\'s'. A line
    // break is written as \n, because a raw one would end the literal and break the script.
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(c);
    }
    return out + "'";
}

// A person's tap on the element the selector finds.
std::string tapScript(const std::string& selector) {
    return "document.querySelector(" + quoted(selector) + ").click()";
}

// A person's typing into a field: focus, then the text one character at a time.
std::string typeScript(const std::string& id, const std::string& text) {
    // An input event follows each character and a change event comes last, so listeners in the
    // page see the field grow as they would under real typing. The field is emptied first, so text
    // already in it doesn't mix with the new.
    return "(function(){var f=document.getElementById(" + quoted(id) + ");f.focus();f.value='';var t=" + quoted(text) +
           ";for(var i=0;i<t.length;i++){f.value+=t[i];f.dispatchEvent(new Event('input',{bubbles:true}));}"
           "f.dispatchEvent(new Event('change',{bubbles:true}));})()";
}

}  // namespace

Player::Player(FlowRun& run) : run_(run) {}

// The listener may refer to local variables of the flow that created this Player, so it must not
// outlive it. Clearing is done whether or not one was set.
Player::~Player() { run_.game().operatorServer().setOrderListener(nullptr); }

bool Player::engine() const { return run_.game().usesEngine(); }

// For use with the engine. The game observes right after the script, so what the click changed at
// once is noticed before the next step.
void Player::act(platform::WebView& page, const std::string& script) {
    PlayerScripts::run(page, script);
    run_.game().observe();
}

bool Player::waitForPage(platform::WebView& page, const std::string& condition, const std::string& what) {
    // The double negation makes a plain boolean of any value, such as an element or a number, so
    // comparing with the text "true" is enough. An empty or failed answer counts as not yet, and
    // the wait goes on.
    return run_.waitFor([&] { return PlayerScripts::run(page, "!!(" + condition + ")") == "true"; }, what);
}

void Player::keepLoggedIn(platform::WebView& page) {
    if (!engine()) {
        // The navigation stands for the command that the ticked box makes the page send.
        navigate(page, "sdk://set?auto_login=1", "sdk://set?auto_login=1 (the player ticked \"keep me logged in\")");
        return;
    }
    run_.game().timeline().record(EventKind::Page, "the player ticks \"Keep me logged in\"", {{"event", Value("tap")}});
    act(page, tapScript("#keep"));
    // The click only starts the page's command. Its effect shows in the stored setting, so that is
    // what tells when the SDK has handled it.
    run_.waitFor(
        [] {
            return platform::Platform::current()->userDefaults().stringForKey("auto_login") ==
                   std::optional<std::string>("1");
        },
        "the page's set command");
}

void Player::logIn(platform::WebView& page, const std::string& userName, const std::string& password) {
    if (!engine()) {
        // Nothing comes back when the operator refused or didn't answer. submitLogin() has
        // recorded the problem by then, so there is no command to send and nothing to add.
        const auto command = submitLogin(page, userName, password);
        if (command)
            navigate(page, *command, "sdk://login?open_id=...&token=...&timestamp=...&login_key=... (values not shown)");
        return;
    }
    run_.game().timeline().record(EventKind::Page,
                                  "the player types the user name " + userName + " and the password, and taps Log in",
                                  {{"event", Value("login-form")}});
    act(page, typeScript("username", userName));
    act(page, typeScript("password", password));
    // The tap ends this step; the login's outcome is left for the caller to wait for. The fields
    // must be filled before it, since the form sends what they hold at that moment.
    act(page, tapScript("#main button[type=submit]"));
}

void Player::closeCenter(platform::WebView& page) {
    if (!engine()) {
        navigate(page, sandbox::OperatorPages::centerCommand(sandbox::OperatorPages::kCenterMessage),
                 "sdk://center?msg=closed (the player taps Close)");
        return;
    }
    // Counted before the tap, as the notification may come while the click is still being handled;
    // counted afterwards, it would be missed and the wait would time out.
    const size_t before = run_.game().notifications().size();
    run_.game().timeline().record(EventKind::Page, "the player taps Close", {{"event", Value("tap")}});
    act(page, tapScript("#main button.primary"));
    run_.waitFor([&] { return run_.game().notifications().size() > before; }, "the page's center command");
}

bool Player::payWithService(platform::WebView& page,
                            const std::function<void(const std::string& order)>& beforeHandOver) {
    if (!engine()) {
        const auto order = fetchOrder(page);
        if (!order) return false;
        // Must come before the navigation: the callback may set the gateway's answer for this very
        // order, and the command below starts the payment that asks for it.
        if (beforeHandOver) beforeHandOver(*order);
        navigate(page, sandbox::OperatorPages::zobrelCommand(*order),
                 "sdk://zobrel?<the merchant's signed order, " + std::to_string(order->size()) +
                     " characters>? (the SDK hands it to the payment SDK)");
        return true;
    }
    // The order is made when the page asks for it; whatever depends on it is set before the
    // page has it, and so before the page's command.
    if (beforeHandOver) run_.game().operatorServer().setOrderListener(beforeHandOver);
    run_.game().timeline().record(EventKind::Page, "the player taps \"Pay with Zobrel\"", {{"event", Value("order")}});
    act(page, tapScript("#service"));
    // Here true only means that the button was tapped. An order that fails to arrive shows up in a
    // later wait.
    return true;
}

void Player::backToGame(platform::WebView& page, const std::string& message) {
    if (!engine()) {
        navigate(page, sandbox::OperatorPages::payCommand(message),
                 "sdk://pay?msg=... (the player taps \"Back to the game\" in the result view)");
        return;
    }
    const size_t before = run_.game().notifications().size();
    run_.game().timeline().record(EventKind::Page, "the player taps \"Back to the game\" in the result view",
                                  {{"event", Value("tap")}});
    act(page, tapScript("#done"));
    // The callers check the notification right after this call, so it has to have arrived by then.
    run_.waitFor([&] { return run_.game().notifications().size() > before; }, "the page's pay command");
}

void Player::payInCashier(platform::WebView& cashier, const std::string& trade) {
    if (!engine()) {
        // Only this way uses `trade`, to name the address to go to; with the engine the open
        // cashier page already belongs to its trade.
        navigate(cashier, PaymentGateway::cashierPayAddressFor(trade),
                 "sdklite://h5quit?end_code=9000&memo=paid&result=... (the player taps Pay in the cashier)");
        return;
    }
    run_.game().timeline().record(EventKind::Page, "the player taps Pay in the cashier", {{"event", Value("tap")}});
    act(cashier, tapScript("#pay"));
}

// Polls until the SDK's open page has a visible web view that has finished loading a document and
// whose request names `file`. The last test keeps another SDK page from being taken for the one
// wanted. The view is looked up afresh at each poll, since it may not exist at first.
std::shared_ptr<platform::WebView> Player::waitForPage(const std::string& file) {
    auto& game = run_.game();
    std::shared_ptr<platform::WebView> found;
    const bool shown = run_.waitFor(
        [&] {
            const auto page = SdkScreen::openPage(*game.rootController());
            const auto webView = page ? SdkScreen::webViewOf(*page) : nullptr;
            const auto request = webView ? webView->request() : std::nullopt;
            if (!webView || webView->isHidden() || webView->isLoading() || !webView->documentUrl() || !request ||
                SdkScreen::fileOf(request->url) != file)
                return false;
            found = webView;
            return true;
        },
        "the SDK page " + file + " on the screen");
    return shown ? found : nullptr;
}

bool Player::verifyList(platform::WebView& page) {
    if (engine()) {
        // The page's own script checks its list: the network line shows it.
        if (!waitForPage(page,
                         "!document.getElementById('main').hidden || !document.getElementById('refused').hidden",
                         "the page's check of its list"))
            return false;
        // One of the two parts is showing by now. The form being visible means the list was
        // accepted; if it is still hidden, the refusal is what showed.
        return run_.expect(PlayerScripts::run(page, "String(document.getElementById('main').hidden)") == "false",
                           "the operator to accept the page's signed list (the page shows its form)");
    }
    // A fragment isn't sent to a server with the page's request, so the list is taken from the
    // page's address and sent as the query of a request of its own.
    const std::string list = SdkScreen::fragmentOf(pageAddress(page));
    run_.game().timeline().record(EventKind::Page, "the page reads its signed list from its fragment and has the "
                                                   "operator check it",
                                  {{"event", Value("verify")}});
    platform::HttpRequest request;
    request.url = origin(page) + "/sdk/verify?" + list;
    request.timeout = kRequestTimeout;
    const auto outcome = fetch(request, "the check of the page's list");
    // When fetch() gave nothing it has recorded the problem, and the test stops there without
    // adding a second one. An answer with another status counts as a refusal.
    return outcome && run_.expect(outcome->response->status == 200,
                                  "the operator to accept the page's signed list (status " +
                                      std::to_string(outcome->response->status) + ")");
}

std::optional<std::string> Player::submitLogin(platform::WebView& page, const std::string& userName,
                                               const std::string& password) {
    run_.game().timeline().record(EventKind::Page,
                                  "the player types the user name " + userName + " and the password, and taps Log in",
                                  {{"event", Value("login-form")}});
    platform::HttpRequest request;
    request.method = "POST";
    request.url = origin(page) + "/sdk/login/form?" + SdkScreen::fragmentOf(pageAddress(page));
    request.headers = {{"Content-Type", "application/json"}};
    request.body = platform::Json::write(Value::dict({{"username", userName}, {"password", password}}));
    request.timeout = kRequestTimeout;
    const auto outcome = fetch(request, "the login form's answer");
    if (!outcome) return std::nullopt;
    const auto reply = platform::Json::parse(outcome->response->body);
    // The status, the parsing and the type are tested in this order and with short-circuit, so a
    // body that isn't JSON ends here and the lookups below have a dictionary to work on.
    if (!run_.expect(outcome->response->status == 200 && reply && reply->isDict(),
                     "the operator to log the player in (status " + std::to_string(outcome->response->status) + ")"))
        return std::nullopt;
    const auto timestamp = (*reply)["timestamp"].integer();
    const auto openId = (*reply)["open_id"].textValue();
    const auto token = (*reply)["token"].textValue();
    const auto loginKey = (*reply)["login_key"].textValue();
    // All four values are needed for the command, so one that is missing or of the wrong type
    // fails the login instead of being sent empty.
    if (!run_.expect(timestamp && openId && token && loginKey, "the login answer to carry the account's values"))
        return std::nullopt;
    return sandbox::OperatorPages::loginCommand(*openId, *token, *timestamp, *loginKey);
}

// The same pattern as the login form: the fragment of the page's address becomes the query of the
// order request.
std::optional<std::string> Player::fetchOrder(platform::WebView& page) {
    run_.game().timeline().record(EventKind::Page,
                                  "the player taps \"Pay with Zobrel\"; the page fetches the merchant order",
                                  {{"event", Value("order")}});
    platform::HttpRequest request;
    request.url = origin(page) + "/sdk/pay/order?" + SdkScreen::fragmentOf(pageAddress(page));
    request.timeout = kRequestTimeout;
    const auto outcome = fetch(request, "the pay page's order");
    if (!outcome) return std::nullopt;
    const auto reply = platform::Json::parse(outcome->response->body);
    // A body that isn't JSON gives no order, and so fails the same check as an answer that lacks
    // one.
    const auto order = reply ? (*reply)["order"].textValue() : std::nullopt;
    if (!run_.expect(outcome->response->status == 200 && order.has_value(), "the operator to hand out an order"))
        return std::nullopt;
    return order;
}

// The timeline gets `description`, not `address`, so a command that carries a token or a login key
// can be shown with its values left out.
void Player::navigate(platform::WebView& page, const std::string& address, const std::string& description) {
    run_.game().timeline().record(EventKind::Page, "the page navigates to " + description,
                                  {{"event", Value("navigate")}});
    if (engine())
        act(page, "window.location.href = " + quoted(address));  // through the engine, as the page's own
    else
        page.navigate(address);
    run_.game().observe();
}

std::optional<Player::Result> Player::waitForResult(platform::WebView& page) {
    std::optional<Result> result;
    if (engine()) {
        // The message comes from the page's data, as the SDK handed it over, and the shown text
        // from the element the player reads. The two can differ: a transport error is shown as a
        // sentence, while the game gets the original message.
        if (waitForPage(page, "!document.getElementById('result').hidden", "the pay page's result view"))
            result = Result{PlayerScripts::run(page, "String(Core.Data.success_msg)"),
                            PlayerScripts::run(page, "document.getElementById('result-message').textContent")};
    } else {
        std::optional<std::string> message;
        run_.waitFor(
            [&] {
                // Searched from the newest script back, so if the page was given more than one
                // result the latest counts. The assignment inside the condition keeps the message
                // for use after the wait.
                for (auto it = page.scripts().rbegin(); it != page.scripts().rend(); ++it)
                    if ((message = SdkScreen::successMessage(*it))) return true;
                return false;
            },
            "the SDK's result script in the pay page");
        if (message) result = Result{*message, sandbox::OperatorPages::shownResult(*message)};
    }
    // Both ways meet here, so the line is written once, and only when there is a result; a
    // time-out has been recorded by the wait.
    if (result)
        run_.game().timeline().record(EventKind::Page, "the pay page shows its result view: \"" + result->shown + "\"",
                                      {{"event", Value("result-view")}, {"message", Value(result->message)},
                                       {"shown", Value(result->shown)}});
    return result;
}

std::shared_ptr<platform::WebView> Player::waitForCashierPage() {
    std::shared_ptr<platform::WebView> found;
    const bool shown = run_.waitFor(
        [&] {
            const auto& cashier = ZobrelSDK::defaultService().cashierController();
            // isViewLoaded() is asked before view(), because view() would load the view, and a
            // mere look must not bring the cashier's page into being. Having a window means it is
            // really on the screen.
            if (!cashier || !cashier->isViewLoaded() || !cashier->view()->window()) return false;
            const auto webView = ZobrelSDK::defaultService().cashierWebView();
            if (!webView || webView->isLoading() || !webView->documentUrl()) return false;
            found = webView;
            return true;
        },
        "the web cashier with its page loaded");
    return shown ? found : nullptr;
}

std::optional<platform::HttpOutcome> Player::fetch(const platform::HttpRequest& request, const std::string& what) {
    // Shared with the callback, which may come after a step that timed out has given up.
    auto outcome = std::make_shared<std::optional<platform::HttpOutcome>>();
    // The answer comes through the run loop that waitFor() keeps turning, so this call can wait
    // for it without blocking the thread it arrives on.
    const auto handle = platform::Platform::current()->httpClient().send(
        request, [outcome](const platform::HttpOutcome& answer) { *outcome = answer; });
    // Waits a second longer than the request's own limit, 6 s against 5, so that a slow operator
    // ends in the client's time-out error, with its domain and code, and not in a bare "timed out"
    // from here.
    if (!run_.waitFor([&] { return outcome->has_value(); }, what, kRequestTimeout + 1)) {
        if (handle) handle->cancel();
        return std::nullopt;
    }
    // An answer with a bad status still counts as arrived; judging the status is left to the
    // callers. Only a failure with no response at all is a problem here. Past this point
    // `response` is set, which the callers rely on.
    if (!run_.expect((*outcome)->response.has_value(),
                     what + " to arrive" +
                         ((*outcome)->error ? " (" + (*outcome)->error->domain + " " +
                                                  std::to_string((*outcome)->error->code) + ")"
                                            : "")))
        return std::nullopt;
    return *outcome;
}

std::string Player::pageAddress(platform::WebView& page) const {
    const auto request = page.request();
    // A page that has not been given a request yet yields an empty address, which origin() then
    // turns into an empty origin.
    return request ? request->url : std::string();
}

std::string Player::origin(platform::WebView& page) const {
    const auto url = platform::Url::parse(pageAddress(page));
    if (!url || !url->host()) return {};
    // The port is added only when the address names one, so requests go to the same server as the
    // page, including a local one on an unusual port. Path, query and fragment are dropped.
    return *url->scheme() + "://" + *url->host() + (url->port() ? ":" + std::to_string(*url->port()) : "");
}

}  // namespace tirel::demo
