/*
 * Plays the user's part on the operator's hosted pages: it waits for a page to appear, logs in or
 * pays on it, and picks up the payment result. Waiting is done by looking again on a run loop
 * timer, while login and wallet payment send the request a page would send and then navigate the
 * page to the resulting command. Results arrive through callbacks. Pending work holds pages and
 * controllers weakly, so it doesn't keep them alive.
 */
#include <tirel/sandbox/HostedPagePlayer.h>

#include <utility>

#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/net/HttpClient.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/WebView.h>
#include <tirel/sdk/class/TirelViewController.h>

#include <tirel/platform/foundation/Json.h>
#include <tirel/sandbox/OperatorPages.h>

namespace tirel::sandbox {

namespace {

using platform::Value;

// What a page's script allows the operator for an answer.
constexpr double kRequestTimeout = 5.0;
constexpr double kLookInterval = 0.05;

// The query and fragment are cut off first, because a slash inside them would otherwise be taken
// for the last one: "/a/pay.html?x=b/c" gives "pay.html".
std::string fileOf(const std::string& address) {
    const std::string path = address.substr(0, address.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The page's address up to its path, and its signed list (the fragment).
std::string originOf(const std::string& address) {
    const size_t scheme = address.find("://");
    // The search starts past the two slashes of "://"; with "https" that is index 5 + 3 = 8.
    // Without a later slash the whole address is returned.
    const size_t path = address.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return address.substr(0, path);
}

std::string fragmentOf(const std::string& address) {
    const size_t hash = address.find('#');
    return hash == std::string::npos ? std::string() : address.substr(hash + 1);
}

// Searches depth first, testing the view itself before its subviews, and returns the first match.
// The view must not be null.
std::shared_ptr<platform::WebView> webViewIn(const std::shared_ptr<platform::View>& view) {
    if (auto webView = std::dynamic_pointer_cast<platform::WebView>(view)) return webView;
    for (const auto& subview : view->subviews())
        if (auto found = webViewIn(subview)) return found;
    return nullptr;
}

// Sends a page's request and hands its parsed JSON answer (nothing on any failure) to `answer`
// while the page is still there.
void fetchJson(platform::Platform& platform, platform::HttpRequest request,
               const std::shared_ptr<platform::WebView>& page,
               std::function<void(platform::WebView&, const std::optional<Value>&)> answer) {
    request.timeout = kRequestTimeout;
    platform.httpClient().send(std::move(request), [weak = std::weak_ptr(page), answer = std::move(answer)](
                                                       const platform::HttpOutcome& outcome) {
        const auto page = weak.lock();
        // When the page has gone, answer is not called at all, so the done callbacks of
        // submitLogin and payWithWallet stay silent too.
        if (!page) return;
        std::optional<Value> reply;
        if (outcome.response && outcome.response->status == 200) reply = platform::Json::parse(outcome.response->body);
        // Anything but a dictionary becomes nothing, so the answer functions can look up keys
        // without checking the type.
        answer(*page, reply && reply->isDict() ? reply : std::nullopt);
    });
}

}  // namespace

HostedPagePlayer::HostedPagePlayer(std::shared_ptr<platform::Platform> platform) : platform_(std::move(platform)) {}

// Gives the web view only when it has finished loading and its request names this file; any other
// state is null, which whenShown takes as "not yet".
std::shared_ptr<platform::WebView> HostedPagePlayer::shownPage(platform::ViewController& root, std::string_view file) {
    if (!root.isViewLoaded()) return nullptr;
    const auto tagged = root.view()->viewWithTag(TirelViewController::kViewTag);
    const auto webView = tagged ? webViewIn(tagged) : nullptr;
    if (!webView || webView->isLoading() || !webView->documentUrl()) return nullptr;
    const auto request = webView->request();
    return request && fileOf(request->url) == file ? webView : nullptr;
}

// Ends in one of two ways: check returns true, or expired is called once. The timer does not refer
// to this player, but it holds the run loop by reference, so the loop must outlive it.
void HostedPagePlayer::poll(double timeout, std::function<bool()> check, std::function<void()> expired) {
    auto& loop = platform_->runLoop();
    const double deadline = loop.now() + timeout;
    // Made before the timer starts, because the callback needs a handle that every() has yet to
    // return.
    auto timer = std::make_shared<platform::Timer>();
    *timer = loop.every(kLookInterval, [&loop, timer, deadline, check = std::move(check), expired = std::move(expired)] {
        // Looking before testing the deadline lets a success on the last look win. With a start at
        // 10 and a timeout of 1, the first failed look at 11 or later expires.
        if (check()) {
            timer->invalidate();
        } else if (loop.now() >= deadline) {
            timer->invalidate();
            expired();
        }
    });
}

// Calls shown once, with the page or, after the timeout, with null. It must hold a callable
// function, as it is not tested for being empty.
void HostedPagePlayer::whenShown(const std::shared_ptr<platform::ViewController>& root, std::string file,
                                 double timeout, std::function<void(std::shared_ptr<platform::WebView>)> shown) {
    // Shared because both the check and the expiry need the same function, and a move could serve
    // only one of them.
    auto callback = std::make_shared<decltype(shown)>(std::move(shown));
    poll(
        timeout,
        [weak = std::weak_ptr(root), file = std::move(file), callback] {
            const auto root = weak.lock();
            // A root that has gone counts as not shown, so the caller still hears null, but not
            // before the timeout.
            auto page = root ? shownPage(*root, file) : nullptr;
            if (!page) return false;
            (*callback)(std::move(page));
            return true;
        },
        [callback] { (*callback)(nullptr); });
}

// Waits for a result among the scripts added after this call. Entries already there are skipped,
// so call it before the step that produces the result.
void HostedPagePlayer::returnWhenPaid(const std::shared_ptr<platform::WebView>& page, double timeout,
                                      std::function<void(std::optional<std::string>)> done) {
    auto callback = std::make_shared<decltype(done)>(std::move(done));
    poll(
        timeout,
        [weak = std::weak_ptr(page), seen = page->scripts().size(), callback] {
            const auto page = weak.lock();
            // Returning true here stops the timer at once instead of waiting out the timeout for a
            // page that can't answer.
            if (!page) {
                (*callback)(std::nullopt);
                return true;
            }
            // With 3 scripts at the call, each look starts again from index 3 and takes the first
            // one holding a result.
            for (size_t i = seen; i < page->scripts().size(); ++i)
                if (auto message = OperatorPages::resultMessage(page->scripts()[i])) {
                    // Must come before the callback, which moves the message away.
                    page->navigate(OperatorPages::payCommand(*message));
                    (*callback)(std::move(message));
                    return true;
                }
            return false;
        },
        [callback] { (*callback)(std::nullopt); });
}

// Sends the credentials as JSON and, on a full answer, navigates the page to the login command.
// done may be empty.
void HostedPagePlayer::submitLogin(const std::shared_ptr<platform::WebView>& page, const std::string& userName,
                                   const std::string& password, std::function<void(bool)> done) {
    const std::string address = page->request() ? page->request()->url : std::string();
    platform::HttpRequest request;
    request.method = "POST";
    // The fragment is sent as the query, since HTTP clients don't send a fragment to the server.
    request.url = originOf(address) + "/sdk/login/form?" + fragmentOf(address);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = platform::Json::write(Value::dict({{"username", userName}, {"password", password}}));
    fetchJson(*platform_, std::move(request), page,
              [done = std::move(done)](platform::WebView& page, const std::optional<Value>& reply) {
                  const int64_t* timestamp = reply ? (*reply)["timestamp"].integer() : nullptr;
                  const auto openId = reply ? (*reply)["open_id"].textValue() : std::nullopt;
                  const auto token = reply ? (*reply)["token"].textValue() : std::nullopt;
                  const auto loginKey = reply ? (*reply)["login_key"].textValue() : std::nullopt;
                  // All four fields are required; one missing means no navigation and done(false).
                  // The timestamp is tested as a pointer, so a value of 0 still counts.
                  const bool loggedIn = timestamp && openId && token && loginKey;
                  if (loggedIn) page.navigate(OperatorPages::loginCommand(*openId, *token, *timestamp, *loginKey));
                  if (done) done(loggedIn);
              });
}

// Fetches the order and passes it on to the page as a command. done(true) means the page was
// navigated, not that the payment went through; returnWhenPaid waits for that result.
void HostedPagePlayer::payWithWallet(const std::shared_ptr<platform::WebView>& page, std::function<void(bool)> done) {
    const std::string address = page->request() ? page->request()->url : std::string();
    platform::HttpRequest request;
    request.url = originOf(address) + "/sdk/pay/order?" + fragmentOf(address);
    fetchJson(*platform_, std::move(request), page,
              [done = std::move(done)](platform::WebView& page, const std::optional<Value>& reply) {
                  const auto order = reply ? (*reply)["order"].textValue() : std::nullopt;
                  if (order) page.navigate(OperatorPages::zobrelCommand(*order));
                  if (done) done(order.has_value());
              });
}

}  // namespace tirel::sandbox
