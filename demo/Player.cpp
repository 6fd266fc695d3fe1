#include "demo/Player.h"

#include <memory>

#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include <tirel/sdk/class/TirelViewController.h>
#include "demo/DemoGame.h"
#include "demo/FlowRun.h"
#include "demo/SdkScreen.h"
#include "demo/Timeline.h"
#include <tirel/sdk/pay/ZobrelSDK.h>
#include "platform/foundation/Json.h"
#include <tirel/platform/Platform.h>
#include "platform/foundation/Url.h"
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/net/HttpClient.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/WebView.h>
#include "sandbox/OperatorPages.h"

namespace tirel::demo {

namespace {

using platform::Value;

// What a page's script allows for an answer of the operator.
constexpr double kRequestTimeout = 5.0;

}  // namespace

Player::Player(FlowRun& run) : run_(run) {}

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
    const std::string list = SdkScreen::fragmentOf(pageAddress(page));
    run_.game().timeline().record(EventKind::Page, "the page reads its signed list from its fragment and has the "
                                                   "operator check it",
                                  {{"event", Value("verify")}});
    platform::HttpRequest request;
    request.url = origin(page) + "/sdk/verify?" + list;
    request.timeout = kRequestTimeout;
    const auto outcome = fetch(request, "the check of the page's list");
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
    if (!run_.expect(outcome->response->status == 200 && reply && reply->isDict(),
                     "the operator to log the player in (status " + std::to_string(outcome->response->status) + ")"))
        return std::nullopt;
    const auto timestamp = (*reply)["timestamp"].integer();
    const auto openId = (*reply)["open_id"].textValue();
    const auto token = (*reply)["token"].textValue();
    const auto loginKey = (*reply)["login_key"].textValue();
    if (!run_.expect(timestamp && openId && token && loginKey, "the login answer to carry the account's values"))
        return std::nullopt;
    return sandbox::OperatorPages::loginCommand(*openId, *token, *timestamp, *loginKey);
}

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
    const auto order = reply ? (*reply)["order"].textValue() : std::nullopt;
    if (!run_.expect(outcome->response->status == 200 && order.has_value(), "the operator to hand out an order"))
        return std::nullopt;
    return order;
}

void Player::navigate(platform::WebView& page, const std::string& address, const std::string& description) {
    run_.game().timeline().record(EventKind::Page, "the page navigates to " + description,
                                  {{"event", Value("navigate")}});
    page.navigate(address);
    run_.game().observe();
}

std::optional<std::string> Player::waitForResult(platform::WebView& page) {
    std::optional<std::string> message;
    run_.waitFor(
        [&] {
            for (auto it = page.scripts().rbegin(); it != page.scripts().rend(); ++it)
                if ((message = SdkScreen::successMessage(*it))) return true;
            return false;
        },
        "the SDK's result script in the pay page");
    if (message)
        run_.game().timeline().record(EventKind::Page, "the pay page shows its result view: \"" + *message + "\"",
                                      {{"event", Value("result-view")}, {"message", Value(*message)}});
    return message;
}

std::shared_ptr<platform::WebView> Player::waitForCashierPage() {
    std::shared_ptr<platform::WebView> found;
    const bool shown = run_.waitFor(
        [&] {
            const auto& cashier = ZobrelSDK::defaultService().route().wapViewController();
            if (!cashier || !cashier->isViewLoaded() || !cashier->view()->window()) return false;
            const auto& webView = cashier->wapPayView();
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
    const auto handle = platform::Platform::current().httpClient().send(
        request, [outcome](const platform::HttpOutcome& answer) { *outcome = answer; });
    if (!run_.waitFor([&] { return outcome->has_value(); }, what, kRequestTimeout + 1)) {
        if (handle) handle->cancel();
        return std::nullopt;
    }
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
    return request ? request->url : std::string();
}

std::string Player::origin(platform::WebView& page) const {
    const auto url = platform::Url::parse(pageAddress(page));
    if (!url || !url->host()) return {};
    return *url->scheme() + "://" + *url->host() + (url->port() ? ":" + std::to_string(*url->port()) : "");
}

}  // namespace tirel::demo
