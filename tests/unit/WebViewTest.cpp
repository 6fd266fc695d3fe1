// The headless web view: what its delegate is told, in which order, for loads over real HTTP
// on 127.0.0.1 and for loads through a scripted transport.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <tirel/testing/ManualRunLoop.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/net/HttpClient.h>
#include <tirel/platform/headless/HeadlessWebView.h>
#include <tirel/sandbox/SandboxHttpServer.h>
#include "tests/support/TestPlatform.h"

namespace {

using tirel::platform::CachePolicy;
using tirel::platform::Error;
using tirel::platform::HeadlessWebView;
using tirel::platform::HttpClient;
using tirel::platform::HttpOutcome;
using tirel::platform::HttpRequest;
using tirel::platform::HttpRequestHandle;
using tirel::platform::HttpResponse;
using tirel::platform::Platform;
using tirel::platform::UrlRequest;
using tirel::platform::WebView;
using tirel::platform::WebViewDelegate;
using tirel::testing::manualLoop;
namespace url_error = tirel::platform::url_error;

// Sets only the address and leaves the other fields at their defaults; tests that care about
// method, cache policy or timeout set them on the returned copy before loading.
UrlRequest requestFor(const std::string& url) {
    UrlRequest request;
    request.url = url;
    return request;
}

// Writes down every delegate call as a line; `prefix` is cut from the addresses it shows.
class Recorder : public WebViewDelegate {
public:
    // Passing the server's base address as the prefix lets expected lines read "ask /page 5"
    // whatever address the server got. With the default prefix, addresses are written in full.
    explicit Recorder(std::string prefix = {}) : prefix_(std::move(prefix)) {}

    // An unset `refuse` allows every load. The answer is written down before it is returned, so an
    // "ask" line precedes whatever the web view does with it. The trailing number is the
    // navigation type: in these tests 5 comes from loadRequest, 0 from navigate and 3 from reload.
    bool shouldStartLoadWithRequest(WebView&, const UrlRequest& request, int navigationType) override {
        bool allowed = !refuse || !refuse(request.url);
        events.push_back("ask " + shorten(request.url) + " " + std::to_string(navigationType) +
                         (allowed ? "" : " refused"));
        return allowed;
    }
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    // Reads the address from the web view during the callback, so the "finish" line also checks
    // that the new document is already in place when the delegate hears of it.
    void webViewDidFinishLoad(WebView& webView) override {
        events.push_back("finish " + shorten(webView.documentUrl().value_or("(none)")));
    }
    // The event line carries only the code, to keep the order easy to compare; the whole error
    // goes into `errors` for tests that also check its domain.
    void didFailLoadWithError(WebView&, const Error& error) override {
        events.push_back("fail " + std::to_string(error.code));
        errors.push_back(error);
    }

    // Loads that have ended, by finishing or failing.
    size_t ends() const {
        size_t n = 0;
        // rfind with position 0 matches only at the start of the line, so an "ask" line whose
        // address contains "finish" is not counted. Each comparison adds 0 or 1.
        for (const auto& e : events) n += e.rfind("finish", 0) == 0 || e.rfind("fail", 0) == 0;
        return n;
    }

    // Returns true to refuse an address. It is given the full address, not the shortened one that
    // appears in `events`.
    std::function<bool(const std::string& url)> refuse;
    std::vector<std::string> events;
    std::vector<Error> errors;

private:
    std::string shorten(const std::string& url) const {
        return !prefix_.empty() && url.rfind(prefix_, 0) == 0 ? url.substr(prefix_.size()) : url;
    }
    std::string prefix_;
};

// Pages on 127.0.0.1: "/page" and a 404 at "/missing" answer at once; "/slow" holds its
// answer until the server stops, so that a load of it stays in flight.
class PageServer : public tirel::sandbox::SandboxHttpServer {
public:
    PageServer() {
        addRoute("GET", "/page", [](const Request&, Response& response) { html(response, "<html>page</html>"); });
        addRoute("GET", "/missing", [](const Request&, Response& response) {
            response.status = 404;
            html(response, "no such page");
        });
        addRoute("GET", "/slow", [this](const Request&, Response& response) {
            // The count goes up before the loop is woken, so a waitFor condition that is checked
            // again on waking already sees the new arrival.
            slowArrivals.fetch_add(1);
            manualLoop().post([] {});  // wakes the test's waitFor
            pause(30);
            html(response, "late");
        });
    }
    // Stopping has to happen here and not be left to the base class: by the time a base destructor
    // runs, the mutex, the path list, the counter and the onExchange override used by requests in
    // progress are already gone.
    ~PageServer() override { stop(); }

    // Returns a copy made under the lock, so the caller can compare it while onExchange may still
    // be adding paths.
    std::vector<std::string> paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }

    std::atomic<int> slowArrivals{0};

protected:
    // Keeps the path of each exchange, which lets a test prove that a refused address never
    // reached the server.
    void onExchange(const Request& request, const Response&) override {
        std::lock_guard lock(mutex_);
        paths_.push_back(request.path);
    }

private:
    static void html(Response& response, std::string body) {
        response.contentType = "text/html";
        response.body = std::move(body);
    }
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

class WebViewOverHttp : public ::testing::Test {
protected:
    // The recorder is made only after the server has started because it needs the running server's
    // base address as its prefix. A fatal failure here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(server.start());
        recorder = std::make_shared<Recorder>(server.baseUrl());
        webView->setDelegate(recorder);
    }
    std::string url(const std::string& path) const { return server.baseUrl() + path; }
    // Counts ends since the recorder was made, not since the previous call: after one finished
    // load, waiting for the next one takes a count of 2.
    bool waitForEnds(size_t count) {
        return manualLoop().waitFor([&] { return recorder->ends() >= count; });
    }

    // Members are destroyed in reverse order, so the web view and the recorder go before the
    // server they talk to.
    PageServer server;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<HeadlessWebView> webView = HeadlessWebView::create();
};

TEST_F(WebViewOverHttp, AllowedLoadIsAskedStartedAndFinished) {
    webView->loadRequest(requestFor(url("/page")));
    // The load counts as in progress before the loop has run even once, although the delegate has
    // not yet been told of a start.
    EXPECT_TRUE(webView->isLoading());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask /page 5"}));  // asked at once, started later

    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask /page 5", "start", "finish /page"}));
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(webView->documentHtml(), "<html>page</html>");
    ASSERT_TRUE(webView->request());
    // request() gives the full address; only the recorder's lines are shortened.
    EXPECT_EQ(webView->request()->url, url("/page"));
}

TEST_F(WebViewOverHttp, RefusedLoadFetchesAndReportsNothing) {
    recorder->refuse = [](const std::string& address) { return address.find("/missing") != std::string::npos; };
    webView->loadRequest(requestFor(url("/missing")));
    EXPECT_FALSE(webView->isLoading());
    EXPECT_FALSE(webView->request());
    // navigate tells its caller about the refusal through its result. It also asks the delegate
    // again, this time with type 0, which accounts for the second refused line below.
    EXPECT_FALSE(webView->navigate(url("/missing")));

    webView->loadRequest(requestFor(url("/page")));
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask /missing 5 refused", "ask /missing 0 refused",
                                                          "ask /page 5", "start", "finish /page"}));
    // The allowed load doubles as a marker: once it has ended, a fetch wrongly made for either
    // refused address would show up beside "/page".
    EXPECT_EQ(server.paths(), (std::vector<std::string>{"/page"}));
}

// A 404 is a complete answer as far as the transport is concerned, so the load finishes and shows
// the body; didFailLoadWithError is for loads that got no answer.
TEST_F(WebViewOverHttp, ErrorStatusStillFinishesWithItsDocument) {
    webView->loadRequest(requestFor(url("/missing")));
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask /missing 5", "start", "finish /missing"}));
    EXPECT_EQ(webView->documentHtml(), "no such page");
}

TEST_F(WebViewOverHttp, InterruptedLoadFailsAsCancelledBeforeTheNextStarts) {
    struct Case {
        const char* name;
        std::function<void(WebView&, const std::string& pageUrl)> interrupt;
        std::vector<std::string> events;
    };
    // The delegate is asked about the next address at once, while the old load's failure and the
    // new start follow, so "ask /page" stands before "fail -999". An HTML text has no "ask" line,
    // and stopLoading has nothing to start afterwards.
    const std::vector<Case> cases = {
        {"a new load",
         [](WebView& w, const std::string& page) { w.loadRequest(requestFor(page)); },
         {"ask /slow 5", "start", "ask /page 5", "fail -999", "start", "finish /page"}},
        {"a page navigation",
         [](WebView& w, const std::string& page) { w.navigate(page); },
         {"ask /slow 5", "start", "ask /page 0", "fail -999", "start", "finish /page"}},
        {"an HTML text", [](WebView& w, const std::string&) { w.loadHTMLString("<p>own</p>", ""); },
         {"ask /slow 5", "start", "fail -999", "start", "finish about:blank"}},
        {"stopLoading", [](WebView& w, const std::string&) { w.stopLoading(); },
         {"ask /slow 5", "start", "fail -999"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view and recorder for each case keep the events of one interruption out of the
        // next; only the server is shared.
        auto view = HeadlessWebView::create();
        auto rec = std::make_shared<Recorder>(server.baseUrl());
        view->setDelegate(rec);
        // The arrival counter runs on across the cases, so it is read before the load: the second
        // case starts from 1 and waits for it to pass 1.
        const int arrivalsBefore = server.slowArrivals.load();

        view->loadRequest(requestFor(url("/slow")));
        // The transfer is in flight once the server holds the request.
        ASSERT_TRUE(manualLoop().waitFor([&] { return server.slowArrivals.load() > arrivalsBefore; }));
        c.interrupt(*view, url("/page"));
        // stopLoading ends one load. The other interruptions end two: the cancelled "/slow" and
        // the load that replaced it.
        const size_t ends = c.events.back() == "fail -999" ? 1 : 2;
        ASSERT_TRUE(manualLoop().waitFor([&] { return rec->ends() >= ends; }));
        // Runs whatever is still queued after the expected ends, so that a surplus callback, such
        // as a second failure for the cancelled load, would show up in the comparison.
        manualLoop().runUntilIdle();

        EXPECT_EQ(rec->events, c.events);
        ASSERT_FALSE(rec->errors.empty());
        EXPECT_EQ(rec->errors.front().domain, url_error::kDomain);
        EXPECT_FALSE(view->isLoading());
    }
}

TEST_F(WebViewOverHttp, ClosedPortFailsWithTheTransportsOwnError) {
    // The inner block starts a server only to learn an address that was in use and then destroys
    // it, leaving a port where nobody listens.
    std::string closed;
    {
        PageServer gone;
        ASSERT_TRUE(gone.start());
        closed = gone.baseUrl() + "/page";
    }
    // The same address is first fetched without a web view, so the expected code is whatever the
    // transport reports on this machine instead of a fixed number.
    HttpRequest direct;
    direct.url = closed;
    HttpOutcome transport;
    bool answered = false;
    tirel::testing::currentPlatform().httpClient().send(direct, [&](const HttpOutcome& outcome) {
        transport = outcome;
        answered = true;
    });
    ASSERT_TRUE(manualLoop().waitFor([&] { return answered; }));
    ASSERT_TRUE(transport.error);

    webView->loadRequest(requestFor(closed));
    ASSERT_TRUE(waitForEnds(1));
    ASSERT_EQ(recorder->errors.size(), 1u);
    EXPECT_EQ(recorder->errors[0].domain, url_error::kDomain);
    EXPECT_EQ(recorder->errors[0].code, transport.error->code);
    // Rules out a match in which both sides had merely been cancelled.
    EXPECT_NE(recorder->errors[0].code, url_error::kCancelled);
    EXPECT_FALSE(webView->documentUrl());  // nothing was shown
}

// A transport that answers only when the test says so.
class ScriptedHttpClient : public HttpClient {
public:
    struct Handle : HttpRequestHandle {
        bool cancelled = false;
        std::function<void()> onCancel;
        // The flag is set before `onCancel` runs, so repeated or nested calls do nothing and a
        // handle queues at most one -999 answer.
        void cancel() override {
            if (cancelled) return;
            cancelled = true;
            if (onCancel) onCancel();
        }
    };
    struct Sent {
        HttpRequest request;
        Callback callback;
        std::shared_ptr<Handle> handle;
    };

    // Records the request and answers nothing by itself. The index is taken before the push, so it
    // equals the entry's position. The cancel callback keeps that index and not a reference,
    // because entries move when the vector grows.
    std::shared_ptr<HttpRequestHandle> send(HttpRequest request, Callback callback) override {
        auto handle = std::make_shared<Handle>();
        const size_t index = sent.size();
        // Like the real client, a cancelled transfer still calls back, with -999.
        handle->onCancel = [this, index] { answer(index, failure(url_error::kCancelled)); };
        sent.push_back({std::move(request), std::move(callback), handle});
        return handle;
    }
    // Fails at once and leaves no entry in `sent`.
    HttpOutcome sendSync(const HttpRequest&) override { return failure(url_error::kCannotConnectToHost); }

    // Posts the answer instead of calling back directly, so the web view hears it only when the
    // test next runs the loop. The callback is copied and stays in its entry, which allows the
    // same transfer to be answered twice. An index that was never sent makes at() throw.
    void answer(size_t index, HttpOutcome outcome) {
        auto callback = sent.at(index).callback;
        manualLoop().post([callback, outcome] { callback(outcome); });
    }
    // An outcome carries either a response or an error: this one fills the response and leaves the
    // error unset, and `failure` does the reverse. An error status such as 404 would therefore
    // still be a page.
    static HttpOutcome page(std::string body, int status = 200) {
        HttpResponse response;
        response.status = status;
        response.body = std::move(body);
        return {response, std::nullopt};
    }
    static HttpOutcome failure(int64_t code) { return {std::nullopt, Error(url_error::kDomain, code)}; }

    std::vector<Sent> sent;
};

class WebViewScripted : public ::testing::Test {
protected:
    void SetUp() override {
        // Works on a copy of the current services and replaces only the HTTP client, so the rest
        // of the platform, including the manual loop, stays as the other tests have it. The web
        // view member was created before this runs, so these tests depend on it finding the client
        // when it loads, not when it is made.
        auto services = tirel::testing::currentPlatform().services();
        services.httpClient = client;
        Platform::install(std::make_shared<Platform>(services));
        webView->setDelegate(recorder);
    }

    // Declared before the web view and so destroyed after it: a view that goes away with a
    // transfer in flight cancels a handle whose callback still points at this client.
    std::shared_ptr<ScriptedHttpClient> client = std::make_shared<ScriptedHttpClient>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<HeadlessWebView> webView = HeadlessWebView::create();
};

TEST_F(WebViewScripted, RequestReachesTheTransportWithABoundedTimeout) {
    struct Case {
        double timeout;
        double sent;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Finite timeouts above zero pass through, so 0.5 stays 0.5. Zero, negative, infinite and NaN
    // values become 60. NaN needs its own case because every ordered comparison with it is false,
    // and a plain "not above zero" check written as `<= 0` would let it through.
    const std::vector<Case> cases = {
        {30, 30}, {0.5, 0.5}, {0, 60}, {-1, 60}, {std::nan(""), 60}, {inf, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeout);
        UrlRequest request = requestFor("https://cashier.example/pay?x=1");
        request.method = "POST";
        request.cachePolicy = CachePolicy::ReturnCacheDataElseLoad;
        request.timeout = c.timeout;
        webView->loadRequest(request);
        manualLoop().runUntilIdle();
        ASSERT_FALSE(client->sent.empty());
        // Takes the newest entry, since `sent` grows with each case. The test answers none of
        // them; each load simply replaces the one before.
        const HttpRequest& sent = client->sent.back().request;
        EXPECT_EQ(sent.url, "https://cashier.example/pay?x=1");
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.cachePolicy, CachePolicy::ReturnCacheDataElseLoad);
        EXPECT_EQ(sent.timeout, c.sent);
        EXPECT_FALSE(sent.body);
    }
}

TEST_F(WebViewScripted, StopLoadingCancelsTheTransferAndFailsOnce) {
    webView->loadRequest(requestFor("http://cdn.example/page"));
    manualLoop().runUntilIdle();
    ASSERT_EQ(client->sent.size(), 1u);

    // Cancelling takes effect within the call: the view is idle and the handle is cancelled before
    // the loop runs. Only the delegate's "fail -999" waits for the loop.
    webView->stopLoading();
    EXPECT_FALSE(webView->isLoading());
    EXPECT_TRUE(client->sent[0].handle->cancelled);
    // The transport now has two answers queued for the same transfer, the -999 from the cancel and
    // this page, yet the delegate may hear of just one end.
    client->answer(0, ScriptedHttpClient::page("too late"));  // a late answer changes nothing
    manualLoop().runUntilIdle();

    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask http://cdn.example/page 5", "start", "fail -999"}));
    EXPECT_EQ(webView->documentHtml(), "");
    webView->stopLoading();  // nothing in progress: nothing happens
    manualLoop().runUntilIdle();
    EXPECT_EQ(recorder->events.size(), 3u);
}

TEST_F(WebViewScripted, TransportErrorsArePassedOnUnchanged) {
    webView->loadRequest(requestFor("http://cdn.example/page"));
    manualLoop().runUntilIdle();
    client->answer(0, ScriptedHttpClient::failure(url_error::kTimedOut));
    manualLoop().runUntilIdle();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask http://cdn.example/page 5", "start", "fail -1001"}));
    // Compares the error itself, not only the code already seen in the event line.
    EXPECT_EQ(recorder->errors.at(0), Error(url_error::kDomain, url_error::kTimedOut));
}

TEST_F(WebViewScripted, OnlyWebAddressesAreFetched) {
    struct Case {
        std::string url;
        int64_t failure;  // 0: fetched
    };
    const std::vector<Case> cases = {
        {"HTTPS://Cdn.Example/Page", 0},
        {"http://127.0.0.1:8080/a?b=c", 0},
        {"sdk://login?open_id=1", url_error::kUnsupportedURL},
        {"SDK://login", url_error::kUnsupportedURL},
        {"zobrel://zobrelclient/?x", url_error::kUnsupportedURL},
        {"about:blank", url_error::kUnsupportedURL},
        {"not an address", url_error::kBadURL},
        {"/relative/page", url_error::kBadURL},
        {"", url_error::kBadURL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto view = HeadlessWebView::create();
        auto rec = std::make_shared<Recorder>();
        view->setDelegate(rec);
        // The client is shared by the cases, so each one checks how far the number of sent
        // requests grew, not its total.
        const size_t sentBefore = client->sent.size();

        view->loadRequest(requestFor(c.url));
        manualLoop().runUntilIdle();

        if (c.failure == 0) {
            EXPECT_EQ(client->sent.size(), sentBefore + 1);
            EXPECT_TRUE(view->isLoading());
        } else {
            EXPECT_EQ(client->sent.size(), sentBefore);
            // Even an address that cannot be fetched goes through the full sequence of ask, start
            // and fail; the failure is not reported from inside loadRequest's question to the
            // delegate.
            EXPECT_EQ(rec->events, (std::vector<std::string>{"ask " + c.url + " 5", "start",
                                                             "fail " + std::to_string(c.failure)}));
            EXPECT_FALSE(view->isLoading());
        }
    }
}

TEST_F(WebViewScripted, HtmlTextIsShownWithoutAskingAndScriptsAreOnlyRecorded) {
    webView->loadHTMLString("<p>offline</p>", "");
    EXPECT_TRUE(webView->isLoading());
    manualLoop().runUntilIdle();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "finish about:blank"}));
    EXPECT_EQ(webView->documentHtml(), "<p>offline</p>");
    EXPECT_EQ(webView->request()->url, "about:blank");

    // The base address becomes the document's address but is not fetched, which the empty `sent`
    // list below confirms.
    webView->loadHTMLString("<p>based</p>", "http://cdn.example/pages/");
    manualLoop().runUntilIdle();
    EXPECT_EQ(webView->documentUrl(), "http://cdn.example/pages/");
    EXPECT_TRUE(client->sent.empty());

    EXPECT_EQ(webView->evaluateJavaScript("first()"), "");
    EXPECT_EQ(webView->evaluateJavaScript("window.location.hash='#x'"), "");
    EXPECT_EQ(webView->scripts(), (std::vector<std::string>{"first()", "window.location.hash='#x'"}));
    EXPECT_EQ(webView->documentUrl(), "http://cdn.example/pages/");  // a script navigates nothing here
}

TEST_F(WebViewScripted, ReloadRepeatsTheLastLoad) {
    // Without an earlier load there is nothing to repeat, so the delegate is not even asked.
    webView->reload();  // nothing loaded yet
    manualLoop().runUntilIdle();
    EXPECT_TRUE(recorder->events.empty());

    UrlRequest request = requestFor("https://cashier.example/wap");
    request.cachePolicy = CachePolicy::ReturnCacheDataElseLoad;
    request.timeout = 30;
    webView->loadRequest(request);
    manualLoop().runUntilIdle();
    client->answer(0, ScriptedHttpClient::failure(url_error::kNetworkConnectionLost));
    manualLoop().runUntilIdle();
    EXPECT_EQ(webView->request(), request);  // still the failed request

    // The failed load is repeated with its timeout and cache policy intact. It is a new transfer
    // with index 1, and the delegate is asked again, now with type 3.
    webView->reload();
    manualLoop().runUntilIdle();
    ASSERT_EQ(client->sent.size(), 2u);
    EXPECT_EQ(client->sent[1].request.url, request.url);
    EXPECT_EQ(client->sent[1].request.timeout, 30);
    EXPECT_EQ(client->sent[1].request.cachePolicy, CachePolicy::ReturnCacheDataElseLoad);
    client->answer(1, ScriptedHttpClient::page("<p>wap</p>"));
    manualLoop().runUntilIdle();
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"ask https://cashier.example/wap 5", "start", "fail -1005",
                                        "ask https://cashier.example/wap 3", "start",
                                        "finish https://cashier.example/wap"}));
    EXPECT_EQ(webView->documentRequest(), request) << "the document came from the reloaded request";

    webView->loadHTMLString("<p>failure page</p>", "");
    manualLoop().runUntilIdle();
    // Clears the earlier lines so that the comparison covers this reload alone. Reloading an HTML
    // text shows the text again without asking or fetching, so the count of sent requests stays at
    // 2.
    recorder->events.clear();
    webView->reload();
    manualLoop().runUntilIdle();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "finish about:blank"}));
    EXPECT_EQ(client->sent.size(), 2u);
    EXPECT_FALSE(webView->documentRequest()) << "an HTML text comes from no request";
}

TEST_F(WebViewScripted, NavigationGoesThroughTheDelegateAsALinkClick) {
    recorder->refuse = [](const std::string& address) { return address.rfind("sdk:", 0) == 0; };
    EXPECT_FALSE(webView->navigate("sdk://pay?msg=done"));
    manualLoop().runUntilIdle();
    EXPECT_FALSE(webView->isLoading());

    EXPECT_TRUE(webView->navigate("http://cdn.example/next"));
    manualLoop().runUntilIdle();
    // Index 0 is right here because the refused address was never sent; the allowed one is the
    // first transfer.
    client->answer(0, ScriptedHttpClient::page("<p>next</p>"));
    manualLoop().runUntilIdle();
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"ask sdk://pay?msg=done 0 refused", "ask http://cdn.example/next 0",
                                        "start", "finish http://cdn.example/next"}));
    EXPECT_EQ(webView->documentHtml(), "<p>next</p>");
    // A document reached through navigate has an address but no documentRequest, unlike one that
    // came from loadRequest.
    EXPECT_FALSE(webView->documentRequest()) << "the page went there by itself";
}

// Owns the web view it is the delegate of, and lets it go at the chosen moment, as a
// controller does when a command closes it.
class ReleasingDelegate : public WebViewDelegate {
public:
    enum class When { Asked, Started, Finished };
    When when;
    std::shared_ptr<HeadlessWebView> webView;
    int calls = 0;

    explicit ReleasingDelegate(When moment) : when(moment) {}
    bool shouldStartLoadWithRequest(WebView&, const UrlRequest&, int) override { return step(When::Asked); }
    void webViewDidStartLoad(WebView&) override { step(When::Started); }
    void webViewDidFinishLoad(WebView&) override { step(When::Finished); }
    void didFailLoadWithError(WebView&, const Error&) override { ++calls; }

private:
    // Drops the owner's reference while the web view's own code is still calling the delegate, so
    // on return the view must not count on still existing. The answer is true even then, which
    // takes the caller down the path where it would carry on loading.
    bool step(When moment) {
        ++calls;
        if (moment == when) webView.reset();
        return true;
    }
};

TEST_F(WebViewScripted, WebViewMayGoAwayInsideAnyCallbackOrWithALoadInFlight) {
    for (auto when : {ReleasingDelegate::When::Asked, ReleasingDelegate::When::Started,
                      ReleasingDelegate::When::Finished}) {
        SCOPED_TRACE(static_cast<int>(when));
        auto delegate = std::make_shared<ReleasingDelegate>(when);
        delegate->webView = HeadlessWebView::create();
        delegate->webView->setDelegate(delegate);
        // Calls go through a plain pointer because a second shared_ptr would keep the view alive
        // and the release inside the callback would destroy nothing.
        WebView* raw = delegate->webView.get();
        raw->loadHTMLString("<p>one</p>", "");
        manualLoop().runUntilIdle();
        // An HTML text is shown without asking, so the Asked case still has its view here and
        // loses it inside navigate. In the Started and Finished cases the view went during the
        // HTML load, and the raw pointer must not be used.
        if (delegate->webView) raw->navigate("http://cdn.example/next");
        manualLoop().runUntilIdle();
        // Answers whatever was sent, so that a callback arriving after its view has gone is
        // exercised too.
        for (size_t i = 0; i < client->sent.size(); ++i) client->answer(i, ScriptedHttpClient::page("late"));
        manualLoop().runUntilIdle();
        EXPECT_FALSE(delegate->webView);
    }

    // Destroyed while fetching: the transfer is cancelled and nobody is told anything.
    auto view = HeadlessWebView::create();
    auto rec = std::make_shared<Recorder>();
    view->setDelegate(rec);
    view->loadRequest(requestFor("http://cdn.example/page"));
    manualLoop().runUntilIdle();
    auto handle = client->sent.back().handle;
    // Unlike stopLoading, destruction reports no failure: the scripted transport still posts its
    // -999, but the recorder's list ends at "start".
    view.reset();
    EXPECT_TRUE(handle->cancelled);
    manualLoop().runUntilIdle();
    EXPECT_EQ(rec->events, (std::vector<std::string>{"ask http://cdn.example/page 5", "start"}));
}

}  // namespace
