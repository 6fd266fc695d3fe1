// The WebKitGTK web view against pages on 127.0.0.1: the web view contract's reports in the
// real engine (start, one finish or failure, the error codes), the delegate's say over every
// navigation of the page, scripts and their results.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tirel/platform/foundation/Error.h>
#include <tirel/platform/webkit/WebKitWebView.h>
#include "platform/foundation/WebOrigin.h"
#include "platform/webkit/EngineAddress.h"
#include "tests/browser/BrowserFixture.h"
#include "tests/browser/PageServer.h"

namespace {

using namespace tirel::testing;
using tirel::platform::EngineAddress;
using tirel::platform::UrlRequest;
using tirel::platform::WebOrigin;
using tirel::platform::WebKitWebView;
using tirel::platform::WebView;
namespace url_error = tirel::platform::url_error;

using Calls = std::vector<std::string>;

class WebKitWebViewTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        if (IsSkipped()) return;
        webView = WebKitWebView::create({0, 0, 320, 480});
        webView->setDelegate(delegate);
    }
    void TearDown() override {
        webView.reset();
        BrowserTest::TearDown();
    }

    void load(const std::string& url, double timeout = UrlRequest::kDefaultTimeout) {
        UrlRequest request;
        request.url = url;
        request.timeout = timeout;
        webView->loadRequest(request);
    }
    // Waits for the load in progress to end, then a little longer for anything reported late.
    bool settle() {
        const bool ended = waitFor([&] { return delegate->ended() && !webView->isLoading(); });
        runFor(0.3);
        return ended;
    }
    std::string script(const std::string& text) { return webView->evaluateJavaScript(text); }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<WebKitWebView> webView;
    std::atomic<int> slowRequests{0};
    PageServer pages{[this](httplib::Server& s) {
        s.Get("/page", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><head><title>A page</title></head><body><a id='next' href='/next'>next</a>"
                          "<a id='command' href='sdk://center?msg=hi'>command</a></body></html>",
                          "text/html");
        });
        s.Get("/next", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body>next</body></html>", "text/html");
        });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& r) {
            ++slowRequests;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            r.set_content("<html><body>late</body></html>", "text/html");
        });
        s.Get("/redirect", [this](const httplib::Request&, httplib::Response& r) {
            r.set_redirect(other.baseUrl() + "/landed");
        });
        s.Get("/to-command", [](const httplib::Request&, httplib::Response& r) {
            r.set_redirect("sdk://redirected?x=1");
        });
        // Frames that each send a command: of this origin, of another, a frame whose address
        // is a command, a data: frame of no origin.
        s.Get("/frames", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body><iframe src='/selfnav'></iframe><iframe src='" + other.baseUrl() +
                              "/selfnav'></iframe><iframe src='sdk://frame?by=src'></iframe>"
                              "<iframe src=\"data:text/html,<script>location.href='sdk://frame?by=data'</script>\">"
                              "</iframe></body></html>",
                          "text/html");
        });
        s.Get("/selfnav", selfNavigation);
        s.Get("/no-referrer", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><head><meta name='referrer' content='no-referrer'></head><body>"
                          "<script>location.href='sdk://frame?by=silent';</script></body></html>",
                          "text/html");
        });
    }};
    PageServer other{[](httplib::Server& s) {
        s.Get("/landed", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body>landed</body></html>", "text/html");
        });
        s.Get("/selfnav", selfNavigation);
    }};
    // A page that navigates itself to a command naming its port.
    static void selfNavigation(const httplib::Request&, httplib::Response& r) {
        r.set_content("<html><body><script>location.href='sdk://frame?by='+location.port;</script></body></html>",
                      "text/html");
    }
};

TEST_F(WebKitWebViewTest, LoadReportsStartThenOneFinishAndTheDocumentFromCommit) {
    load(pages.baseUrl() + "/page");
    EXPECT_TRUE(webView->isLoading());
    ASSERT_TRUE(webView->request());
    EXPECT_EQ(webView->request()->url, pages.baseUrl() + "/page");
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->loads(), (Calls{"start", "finish"}));
    EXPECT_EQ(delegate->asked(""), (Calls{pages.baseUrl() + "/page"})) << "asked once, by loadRequest";
    EXPECT_EQ(webView->documentUrl(), pages.baseUrl() + "/page");
    ASSERT_TRUE(webView->documentRequest());
    EXPECT_EQ(webView->documentRequest()->url, pages.baseUrl() + "/page");
    EXPECT_NE(webView->documentHtml().find("A page"), std::string::npos);
    EXPECT_EQ(script("document.title"), "A page");
}

TEST_F(WebKitWebViewTest, FailuresCarryThePlatformCodesAndNoFinishFollows) {
    // A port that was just free: nothing listens there.
    int closedPort = 0;
    {
        PageServer gone{[](httplib::Server&) {}};
        closedPort = gone.port();
    }
    struct Case {
        std::string url;
        double timeout;
        int64_t code;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", 60, url_error::kCannotConnectToHost},
        {"http://no-such-host.invalid/", 60, url_error::kCannotFindHost},
        {pages.baseUrl() + "/slow", 0.4, url_error::kTimedOut},
        {"no address", 60, url_error::kBadURL},
        {"wallet://pay", 60, url_error::kUnsupportedURL},
    };
    for (const auto& c : cases) {
        delegate->calls.clear();
        load(c.url, c.timeout);
        ASSERT_TRUE(settle()) << c.url;
        EXPECT_EQ(delegate->loads(), (Calls{"start", "fail " + std::to_string(c.code)})) << c.url;
        EXPECT_FALSE(webView->isLoading());
        ASSERT_TRUE(webView->request());
        EXPECT_EQ(webView->request()->url, c.url) << "the failed request stays the request";
    }
}

TEST_F(WebKitWebViewTest, StoppingOrReplacingALoadCancelsIt) {
    load(pages.baseUrl() + "/slow");
    ASSERT_TRUE(waitFor([&] { return !delegate->calls.empty() && delegate->loads() == Calls{"start"}; }));
    webView->stopLoading();
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->loads(), (Calls{"start", "fail -999"}));

    delegate->calls.clear();
    load(pages.baseUrl() + "/slow");
    load(pages.baseUrl() + "/page");
    ASSERT_TRUE(waitFor([&] { return delegate->loads().size() >= 3 && !webView->isLoading(); }))
        << ::testing::PrintToString(delegate->calls);
    runFor(1.6);  // the slow answer arrives meanwhile and is not reported
    const Calls loads = delegate->loads();
    ASSERT_GE(loads.size(), 2u);
    EXPECT_EQ(loads[1], "fail -999") << "the first load is cancelled before anything of the second";
    EXPECT_EQ(loads.back(), "finish");
    EXPECT_EQ(webView->documentUrl(), pages.baseUrl() + "/page");
}

// A view let go in the middle of its load, as a cashier nobody wants any more is: its delegate
// hears nothing more, the slow answer arriving later included, and nothing of it outlives it.
TEST_F(WebKitWebViewTest, AViewLetGoInTheMiddleOfItsLoadTellsNothingMore) {
    load(pages.baseUrl() + "/slow");
    ASSERT_TRUE(waitFor([&] { return delegate->loads() == Calls{"start"}; }));
    const std::weak_ptr<WebKitWebView> gone = webView;
    webView.reset();
    EXPECT_TRUE(gone.expired());
    runFor(1.8);  // the slow answer arrives meanwhile
    EXPECT_EQ(delegate->loads(), Calls{"start"}) << ::testing::PrintToString(delegate->calls);
}

TEST_F(WebKitWebViewTest, ThePagesNavigationsGoThroughTheDelegateWithTheirType) {
    load(pages.baseUrl() + "/page");
    ASSERT_TRUE(settle());

    // A refused link: the page stays and nothing is reported as a load.
    delegate->calls.clear();
    delegate->allow = [](const std::string& address, int) { return address.find("/next") == std::string::npos; };
    script("document.getElementById('next').click()");
    ASSERT_TRUE(waitFor([&] { return !delegate->asked("").empty(); }));
    runFor(0.5);
    EXPECT_EQ(delegate->calls, (Calls{"ask 0 " + pages.baseUrl() + "/next"}));
    EXPECT_EQ(webView->documentUrl(), pages.baseUrl() + "/page");

    // A custom scheme reaches the delegate, from a link and from a script's location.
    delegate->calls.clear();
    delegate->allow = [](const std::string& address, int) { return address.rfind("sdk:", 0) != 0; };
    script("document.getElementById('command').click()");
    ASSERT_TRUE(waitFor([&] { return delegate->asked("sdk:").size() == 1; }));
    script("window.location.href = 'sdk://exit'");
    ASSERT_TRUE(waitFor([&] { return delegate->asked("sdk:").size() == 2; }));
    EXPECT_EQ(delegate->calls, (Calls{"ask 0 sdk://center?msg=hi", "ask 5 sdk://exit"}));

    // window.open opens nothing: no window, no navigation of this page.
    delegate->calls.clear();
    EXPECT_EQ(script("String(window.open('" + pages.baseUrl() + "/next'))"), "null");
    runFor(0.3);
    EXPECT_TRUE(delegate->calls.empty());

    // An allowed link loads.
    delegate->allow = nullptr;
    script("document.getElementById('next').click()");
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->loads(), (Calls{"start", "finish"}));
    EXPECT_EQ(webView->documentUrl(), pages.baseUrl() + "/next");
    EXPECT_FALSE(webView->documentRequest()) << "the page went there by itself";
}

TEST_F(WebKitWebViewTest, RedirectHopsAreAskedAndTheDocumentKeepsItsRequest) {
    load(pages.baseUrl() + "/redirect");
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->asked(""), (Calls{pages.baseUrl() + "/redirect", other.baseUrl() + "/landed"}));
    EXPECT_EQ(delegate->loads(), (Calls{"start", "finish"}));
    EXPECT_EQ(webView->documentUrl(), other.baseUrl() + "/landed");
    ASSERT_TRUE(webView->documentRequest());
    EXPECT_EQ(webView->documentRequest()->url, pages.baseUrl() + "/redirect");

    // A refused hop ends the load as a cancellation; the earlier document stays.
    delegate->calls.clear();
    delegate->allow = [&](const std::string& address, int) { return address.find("/landed") == std::string::npos; };
    load(pages.baseUrl() + "/redirect");
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->loads().front(), "start");
    EXPECT_EQ(delegate->loads().size(), 2u);
    EXPECT_EQ(webView->documentUrl(), other.baseUrl() + "/landed");
}

// The engine's navigation signal names no frame; the web view names the document (or frame)
// that started each navigation from what the engine puts on the request: its origin, or
// nothing for a document without one or one that sends no referrer.
TEST_F(WebKitWebViewTest, NavigationsNameTheDocumentThatStartedThem) {
    const auto origin = [](const std::optional<std::string>& address) -> std::string {
        const auto o = address ? WebOrigin::of(*address) : std::nullopt;
        return o ? o->describe() + ":" + std::to_string(o->port) : std::string("none");
    };
    const std::string self = origin(pages.baseUrl()), foreign = origin(other.baseUrl());

    delegate->allow = [](const std::string& address, int) { return address.rfind("sdk:", 0) != 0; };
    load(pages.baseUrl() + "/frames");
    ASSERT_TRUE(waitFor([&] { return delegate->asked("sdk:").size() == 4; })) << ::testing::PrintToString(delegate->calls);
    ASSERT_TRUE(settle());
    std::map<std::string, std::string> initiators;
    for (const auto& request : delegate->requests)
        if (request.url.rfind("sdk:", 0) == 0) initiators[request.url] = origin(request.initiator);
    EXPECT_EQ(initiators, (std::map<std::string, std::string>{
                              {"sdk://frame?by=" + std::to_string(pages.port()), self},
                              {"sdk://frame?by=" + std::to_string(other.port()), foreign},
                              {"sdk://frame?by=src", self},
                              {"sdk://frame?by=data", "none"},
                          }));
    EXPECT_EQ(delegate->loads(), (Calls{"start", "finish"})) << "frames' commands start no load";

    // A link: the document's origin; a page that sends no referrer: nothing.
    delegate->requests.clear();
    script("var a=document.createElement('a');a.href='/next';document.body.appendChild(a);a.click()");
    ASSERT_TRUE(settle());
    ASSERT_FALSE(delegate->requests.empty());
    EXPECT_EQ(delegate->requests.back().url, pages.baseUrl() + "/next");
    EXPECT_EQ(origin(delegate->requests.back().initiator), self);
    delegate->requests.clear();
    load(pages.baseUrl() + "/no-referrer");
    ASSERT_TRUE(waitFor([&] { return !delegate->asked("sdk:").empty() && delegate->requests.size() >= 2; }));
    EXPECT_EQ(delegate->requests.front().initiator, std::nullopt) << "the host's own load";
    EXPECT_EQ(delegate->requests.back().url, "sdk://frame?by=silent");
    EXPECT_EQ(delegate->requests.back().initiator, std::nullopt);
}

// The main frame's load redirected to a command: put to the delegate with the host's request
// as its initiator; refused, the load ends as cancelled, allowed, as unsupported.
TEST_F(WebKitWebViewTest, ARedirectOfAnOwnLoadToACommandIsAskedWithItsRequest) {
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "refused");
        delegate->calls.clear();
        delegate->requests.clear();
        delegate->allow = [allowed](const std::string& address, int) { return allowed || address.rfind("sdk:", 0) != 0; };
        load(pages.baseUrl() + "/to-command");
        ASSERT_TRUE(settle());
        ASSERT_EQ(delegate->requests.size(), 2u) << ::testing::PrintToString(delegate->calls);
        EXPECT_EQ(delegate->calls[2], "ask 5 sdk://redirected?x=1");
        EXPECT_EQ(delegate->requests[1].initiator, pages.baseUrl() + "/to-command");
        EXPECT_EQ(delegate->loads(), (Calls{"start", allowed ? "fail -1002" : "fail -999"}));
    }
}

// What the engine's URL parser drops from a command's text, and only that, is put back.
TEST(EngineAddress, PutsBackOnlyTheColonTheEngineDropped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"sdk://changeServer=http//127.0.0.1:9/x", "sdk://changeServer=http://127.0.0.1:9/x"},
        {"sdk://open=http//h/a?b=c", "sdk://open=http://h/a?b=c"},
        {"sdk://changeServer=https//a.b:8080", "sdk://changeServer=https://a.b:8080"},
        {"sdk://a@open=http//x/", "sdk://a@open=http://x/"},
        {"sdk://changeServer=a.b:8080", "sdk://changeServer=a.b:8080"},   // a port the parser kept
        {"sdk://changeStyleName=night//x", "sdk://changeStyleName=night://x"},  // any scheme name
        {"sdk://changeServer=1http//x", "sdk://changeServer=1http//x"},   // no scheme starts with a digit
        {"sdk://changeServer=//x", "sdk://changeServer=//x"},             // nothing after "="
        {"sdk://host//x", "sdk://host//x"},                               // no "="
        {"sdk://pay?msg=http//x", "sdk://pay?msg=http//x"},               // in the query, nothing was dropped
        {"sdk://changeServer=http/x", "sdk://changeServer=http/x"},
        {"sdk:changeServer=http//x", "sdk:changeServer=http//x"},
        {"", ""},
    };
    for (const auto& [engineForm, written] : cases) EXPECT_EQ(EngineAddress::asWritten(engineForm), written) << engineForm;
}

TEST_F(WebKitWebViewTest, HtmlTextsReloadAndScripts) {
    webView->loadHTMLString("<html><body><script>var answer = 42;</script></body></html>", pages.baseUrl() + "/base");
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->loads(), (Calls{"start", "finish"}));
    EXPECT_TRUE(delegate->asked("").empty()) << "an HTML text is not put to the delegate";
    EXPECT_EQ(webView->documentUrl(), pages.baseUrl() + "/base");
    EXPECT_FALSE(webView->documentRequest());
    EXPECT_NE(webView->documentHtml().find("answer = 42"), std::string::npos);

    EXPECT_EQ(script("answer + 1"), "43");
    EXPECT_EQ(script("'text ' + answer"), "text 42");
    EXPECT_EQ(script("true"), "true");
    EXPECT_EQ(script("undefined"), "");
    EXPECT_EQ(script("null"), "");
    EXPECT_EQ(script("throw new Error('no')"), "");
    EXPECT_TRUE(logged("a script ended with an exception"));
    // The page's origin is the base address: it may fetch from there.
    EXPECT_EQ(script("location.origin"), pages.baseUrl());
    // A script whose answer nobody wants runs all the same, before those given after it.
    const size_t given = webView->scripts().size();
    webView->runJavaScript("answer = 7");
    EXPECT_EQ(webView->scripts().size(), given + 1);
    EXPECT_EQ(script("answer"), "7");

    delegate->calls.clear();
    webView->loadHTMLString("<p>blank</p>", "");
    ASSERT_TRUE(settle());
    EXPECT_EQ(webView->documentUrl(), "about:blank");

    load(pages.baseUrl() + "/page");
    ASSERT_TRUE(settle());
    delegate->calls.clear();
    webView->reload();
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->calls, (Calls{"ask 3 " + pages.baseUrl() + "/page", "start", "finish"}));
}

TEST_F(WebKitWebViewTest, AScriptWithoutAnAnswerGivesUpInTime) {
    load(pages.baseUrl() + "/page");
    ASSERT_TRUE(settle());
    webView->setScriptTimeout(0.5);
    // Handed over without waiting for its answer: no time-out, even for a script that never ends.
    webView->runJavaScript("while (true) {}");
    EXPECT_FALSE(logged("a script got no answer in time"));
    bool ranMeanwhile = false;
    runLoop_->post([&] { ranMeanwhile = true; });
    EXPECT_EQ(script("while (true) {}"), "");
    EXPECT_TRUE(logged("a script got no answer in time"));
    EXPECT_FALSE(ranMeanwhile) << "the run loop's tasks wait for the script";
    runFor(0.1);
    EXPECT_TRUE(ranMeanwhile);
}

}  // namespace
