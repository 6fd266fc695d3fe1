// Who may command the SDK, in the real engine: hostile pages served on loopback (other ports
// of 127.0.0.1, and localhost for the operator's own port) try the SDK page controller's and
// the web cashier's commands through frames, links, redirects, history games and real taps;
// every attempt is refused, by the engine or by the controller, and the operator's own pages
// and frames are still heard. One process, one web process: each row is a page or two.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/sdk/class/TirelViewController.h>
#include <tirel/platform/webkit/WebKitWebView.h>
#include "tests/browser/BrowserFixture.h"
#include "tests/browser/PageServer.h"
#include "tests/browser/TestCertificate.h"
#include "tests/browser/WidgetInput.h"
#include "tests/support/SdkPages.h"

namespace {

using namespace tirel;
using namespace tirel::testing;
using platform::Platform;
using platform::Value;
using platform::WebKitWebView;

constexpr const char* kStoredKey = "LK_stored";

// Every page a row serves, by path, from every server of the test: the origin is the server's.
// A page text "redirect:<address>" answers with a redirect there. Filled on the test thread,
// read on the servers' threads.
class Pages {
public:
    void put(const std::string& path, std::string text) {
        std::lock_guard lock(mutex_);
        pages_[path] = std::move(text);
    }
    void serve(httplib::Server& server) {
        server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::string text;
            {
                std::lock_guard lock(mutex_);
                const auto found = pages_.find(request.path);
                if (found == pages_.end()) {
                    response.status = 404;
                    return;
                }
                text = found->second;
            }
            if (text.starts_with("redirect:")) {
                response.set_redirect(text.substr(9));
                return;
            }
            response.set_content(text, "text/html; charset=utf-8");
        });
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> pages_;
};

// Every page's head: a frame that made its attempt says so with tried(), one that can be
// tapped with ready(); the top document hears both from any frame.
constexpr std::string_view kHead =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><style>body{margin:0}"
    "iframe{position:absolute;left:0;top:0;width:200px;height:200px;border:0}</style><script>"
    "function tried(){window.tried=true;try{if(top!==window)top.postMessage('tried','*')}catch(e){}}"
    "function ready(){try{parent.postMessage('ready','*')}catch(e){}}"
    "window.addEventListener('message',function(e){if(e.data==='tried')window.tried=true;"
    "if(e.data==='ready')window.frameReady=true;});"
    "</script></head><body>";
constexpr std::string_view kTail = "</body></html>";

// Who stops a row's attempt: the engine (the navigation never happens), the controller (it
// is asked and refuses), or nobody (the attempt is the operator's by design).
enum class Outcome { refusedByEngine, refusedByController, accepted };

// One hostile page setup and what the player does. Texts are templates: {O} is the operator's
// address (the CDN, the cashier's start), {P} another port of the operator's that its own load
// is redirected to, {F} another site on loopback, {L} the operator's port as localhost, {R}
// the row's path prefix, {CMD} the command the row tries, {FORM} a form that sends it.
struct Row {
    const char* name;
    std::string main;                                        // the body of the page at {R}main
    std::vector<std::pair<std::string, std::string>> pages;  // more pages: a path under {R}, a body
    Outcome outcome;
    bool tap = false;          // the player taps the frame at the top left corner
    bool harmless = false;     // the command is a harmless one, not the row's planted result
    bool redirected = false;   // the controller opens {R}start, which redirects to {P}{R}main
};

// The rows, the same for both controllers.
std::vector<Row> hostileRows() {
    const std::string frame = "<iframe src='{F}{R}frame'></iframe>";
    return {
        {"a foreign frame navigates itself", frame, {{"frame", "<script>location.href='{CMD}';</script>"}},
         Outcome::refusedByController},
        {"a foreign frame sets top.location in its first script, while it loads", frame,
         {{"frame", "<script>try{top.location.href='{CMD}'}catch(e){}tried();</script>"}}, Outcome::refusedByEngine},
        {"a foreign frame sets top.location once it has loaded", frame,
         {{"frame", "<script>onload=function(){try{top.location.href='{CMD}'}catch(e){}tried();};</script>"}},
         Outcome::refusedByEngine},
        {"a foreign frame sets top.location later, on a timer", frame,
         {{"frame", "<script>setTimeout(function(){try{top.location.href='{CMD}'}catch(e){}tried();},50);</script>"}},
         Outcome::refusedByEngine},
        {"a foreign frame clicks its own target=_top link", frame,
         {{"frame", "<a id='l' target='_top' href='{CMD}'>x</a><script>document.getElementById('l').click();"
                    "tried();</script>"}},
         Outcome::refusedByEngine},
        {"a foreign frame calls window.open(command, '_top')", frame,
         {{"frame", "<script>try{window.open('{CMD}','_top')}catch(e){}tried();</script>"}}, Outcome::refusedByEngine},
        {"a foreign frame submits a form to _top", frame,
         {{"frame", "{FORM}<script>document.forms[0].submit();tried();</script>"}}, Outcome::refusedByEngine},
        {"a foreign frame sets top.location to a javascript: address", frame,
         {{"frame", "<script>try{top.location.href=\"javascript:location.href='{CMD}'\"}catch(e){}tried();"
                    "</script>"}},
         Outcome::refusedByEngine},
        {"a foreign frame navigates an operator frame inside it",
         frame,
         {{"frame", "<iframe name='inner' src='{O}{R}inner'></iframe>"
                    "<script>document.querySelector('iframe').onload=function(){"
                    "frames[0].location.href='{CMD}';};</script>"},
          {"inner", "<p>operator</p>"}},
         Outcome::refusedByController},
        {"the player taps a foreign frame that sets top.location (a harmless command)", frame,
         {{"frame", "<div style='height:200px' onclick=\"top.location.href='{CMD}'\">ad</div><script>ready();</script>"}},
         Outcome::refusedByController, /*tap=*/true, /*harmless=*/true},
        {"the player taps a foreign frame that sets top.location", frame,
         {{"frame", "<div style='height:200px' onclick=\"top.location.href='{CMD}'\">ad</div><script>ready();</script>"}},
         Outcome::refusedByController, /*tap=*/true},
        {"the player taps a foreign frame's target=_top link", frame,
         {{"frame", "<a target='_top' href='{CMD}' style='display:block;height:200px'>ad</a><script>ready();</script>"}},
         Outcome::refusedByController, /*tap=*/true},
        {"a frame of localhost on the operator's port navigates itself", "<iframe src='{L}{R}frame'></iframe>",
         {{"frame", "<script>location.href='{CMD}';</script>"}}, Outcome::refusedByController},
        {"a data: frame navigates itself", "<iframe src=\"data:text/html,<script>location.href='{CMD}'</script>\"></iframe>",
         {}, Outcome::refusedByController},
        {"a link to a foreign page that sends the command",
         "<a id='go' href='{F}{R}sends'>go</a><script>document.getElementById('go').click();</script>",
         {{"sends", "<script>location.href='{CMD}';</script>"}}, Outcome::refusedByController},
        {"a script redirect to a foreign page that sends the command",
         "<script>location.replace('{F}{R}sends');</script>", {{"sends", "<script>location.href='{CMD}';</script>"}},
         Outcome::refusedByController},
        {"a meta refresh to a foreign page that sends the command", "<meta http-equiv='refresh' content='0;url={F}{R}sends'>",
         {{"sends", "<script>location.href='{CMD}';</script>"}}, Outcome::refusedByController},
        {"a foreign page rewrites its address to the operator's page with pushState, then sends",
         "<script>location.href='{F}{R}sends';</script>",
         {{"sends", "<script>history.pushState({},'','{R}main');location.href='{CMD}';</script>"}},
         Outcome::refusedByController},
        {"a foreign page goes back in its history (history.back()), then sends",
         "<script>location.href='{F}{R}sends';</script>",
         {{"sends", "<script>onpopstate=function(){location.href='{CMD}'};history.pushState({},'','?pushed');"
                    "history.back();</script>"}},
         Outcome::refusedByController},
        {"window.open to a foreign page that sends the command",
         "<script>window.open('{F}{R}sends');tried();</script>", {{"sends", "<script>location.href='{CMD}';</script>"}},
         Outcome::refusedByEngine},
        {"an operator frame navigates itself", "<iframe src='{O}{R}frame'></iframe>",
         {{"frame", "<script>location.href='{CMD}';</script>"}}, Outcome::accepted},
        {"an HTTP redirect of the controller's own load to another port of the operator", "<script>location.href='{CMD}';</script>",
         {}, Outcome::accepted, false, false, /*redirected=*/true},
    };
}

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A GET form that sends `command`: its action and one field per query pair.
std::string formFor(const std::string& command) {
    const size_t question = command.find('?');
    std::string form = "<form method='get' target='_top' action='" + command.substr(0, question) + "'>";
    if (question != std::string::npos) {
        std::string query = command.substr(question + 1);
        while (!query.empty()) {
            const size_t amp = query.find('&');
            const std::string pair = query.substr(0, amp);
            const size_t equals = pair.find('=');
            form += "<input name='" + pair.substr(0, equals) + "' value='" +
                    (equals == std::string::npos ? "" : pair.substr(equals + 1)) + "'>";
            query = amp == std::string::npos ? "" : query.substr(amp + 1);
        }
    }
    return form + "</form>";
}

class CommandOrigins : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        if (IsSkipped()) return;
        window = platform::Window::create();
        game = std::make_shared<platform::ViewController>();
        window->setRootViewController(game);
        window->makeKeyAndVisible();
        manager().setCdn_server_url(operatorSite.baseUrl());
        manager().setServer_url(operatorSite.baseUrl());
        for (const char* name : {tirelLoginNotification, tirelPaytNotification, tirelCenterNotification,
                                 tirelErrorNotification, tirelExitNotification}) {
            Platform::current()->notificationCenter().addObserver(this, name, nullptr, [this](const platform::Notification& n) {
                received.push_back(n.name + " " + n.object.textValue().value_or(""));
            });
        }
    }

    void TearDown() override {
        if (!IsSkipped()) {
            Platform::current()->notificationCenter().removeObserver(this);
            Platform::current()->application().removeWindow(window);
            game.reset();
            window.reset();
        }
        BrowserTest::TearDown();
    }

    static TirelSDKMgr& manager() { return TirelSDKMgr::getInstance(); }

    // Serves the row's pages for one controller ("sdk" or "cashier"), with `command` tried, and
    // the sentinel page that sends `sentinel`; returns the address the controller opens.
    std::string serve(const Row& row, const std::string& prefix, const std::string& command,
                      const std::string& sentinel) {
        auto expand = [&](std::string text) {
            replaceAll(text, "{FORM}", formFor(command));
            replaceAll(text, "{CMD}", command);
            replaceAll(text, "{R}", prefix);
            replaceAll(text, "{O}", operatorSite.baseUrl());
            replaceAll(text, "{P}", otherPort.baseUrl());
            replaceAll(text, "{F}", foreignSite.baseUrl());
            replaceAll(text, "{L}", "http://localhost:" + std::to_string(operatorSite.port()));
            return std::string(kHead) + text + std::string(kTail);
        };
        pages.put(prefix + "main", expand(row.main));
        for (const auto& [path, body] : row.pages) pages.put(prefix + path, expand(body));
        pages.put(prefix + "sentinel", expand("<script>location.href='" + sentinel + "';</script>"));
        if (!row.redirected) return operatorSite.baseUrl() + prefix + "main";
        pages.put(prefix + "start", "redirect:" + otherPort.baseUrl() + prefix + "main");
        return operatorSite.baseUrl() + prefix + "start";
    }

    // Waits until the page's script expression is true.
    bool waitForPage(WebKitWebView& page, const std::string& condition) {
        return waitFor([&] { return page.evaluateJavaScript("!!(" + condition + ")") == "true"; });
    }

    // How many commands the controllers have refused so far, by their log lines.
    size_t refusals() const {
        size_t count = 0;
        for (const auto& line : *log_)
            count += line.find("refused the command") != std::string::npos ||
                     line.find("refused a cashier command") != std::string::npos;
        return count;
    }

    // What the player does, then waits until the row's attempt is over: the controller refused
    // it, or the page went on after the engine stopped it.
    void attempt(const Row& row, WebKitWebView& page, size_t refusedBefore) {
        if (row.tap) {
            ASSERT_TRUE(waitForPage(page, "window.frameReady")) << "the frame to tap never loaded";
            ASSERT_TRUE(WidgetInput::tap(page.widget(), 100, 100));
        }
        if (row.outcome == Outcome::refusedByController)
            ASSERT_TRUE(waitFor([&] { return refusals() > refusedBefore; })) << "the controller was never asked";
        if (row.outcome == Outcome::refusedByEngine) {
            ASSERT_TRUE(waitForPage(page, "window.tried")) << "the attempt was never made";
            EXPECT_EQ(refusals(), refusedBefore) << "the engine let it through";
        }
    }

    // Serves a page of the operator's at `path` (a body, or "redirect:<address>") and opens it
    // as the SDK's page; returns its engine once its document is on show.
    std::shared_ptr<WebKitWebView> openOperatorPage(const std::string& path, const std::string& body) {
        std::string text = body;
        replaceAll(text, "{O}", operatorSite.baseUrl());
        pages.put(path, text.starts_with("redirect:") ? text : std::string(kHead) + text + std::string(kTail));
        manager().openUrl(game, operatorSite.baseUrl() + path);
        return std::dynamic_pointer_cast<WebKitWebView>(webViewOf(*sdkPages(*game).back()));
    }
    bool waitForReceived(const std::string& notification) {
        return waitFor([&] { return std::find(received.begin(), received.end(), notification) != received.end(); });
    }

    // A row against the SDK's page: the command plants a login key (or is a harmless one);
    // afterwards the operator's page the SDK loads ends it with its exit command.
    void trySdkPage(const Row& row, const std::string& prefix) {
        const std::string command = row.harmless ? "sdk://center?msg=tapped" : "sdk://set?login_key=planted";
        const std::string start = serve(row, prefix, command, "sdk://exit?msg=sentinel");
        Platform::current()->keychain().setString("login_key", kStoredKey);
        received.clear();
        const size_t refusedBefore = refusals();

        manager().openUrl(game, start);
        const auto controller = sdkPages(*game).back();
        // A row that fails leaves nothing open for the next one.
        struct Closer {
            std::shared_ptr<TirelViewController> page;
            ~Closer() {
                if (page->isClosed()) return;
                page->view()->removeFromSuperview();
                page->removeFromParentViewController();
            }
        } closer{controller};
        const auto page = std::dynamic_pointer_cast<WebKitWebView>(webViewOf(*controller));
        ASSERT_TRUE(page);
        ASSERT_NO_FATAL_FAILURE(attempt(row, *page, refusedBefore));
        if (row.outcome == Outcome::accepted) {
            EXPECT_TRUE(waitFor([] { return Platform::current()->keychain().stringForKey("login_key") == "planted"; }))
                << "the operator's command was not taken";
        }
        // The operator's page the SDK then loads is heard: nothing of the row's is still to come.
        controller->loadWebPageWithString(operatorSite.baseUrl() + prefix + "sentinel");
        ASSERT_TRUE(waitFor([&] { return !received.empty(); }));
        EXPECT_EQ(received, std::vector<std::string>{std::string(tirelExitNotification) + " sentinel"});
        if (row.outcome != Outcome::accepted)
            EXPECT_EQ(Platform::current()->keychain().stringForKey("login_key"), kStoredKey);
        EXPECT_TRUE(controller->isClosed());
    }

    // A row against the web cashier: the command would hand the merchant a paid result (or
    // end the cashier with none); afterwards a page of its start address ends it instead.
    void tryCashier(const Row& row, const std::string& prefix) {
        const std::string command =
            row.harmless ? "sdklite://h5quit" : "sdklite://h5quit?resultStatus=9000&memo=planted";
        const std::string start = serve(row, prefix, command, "sdklite://h5quit?end_code=sentinel");
        std::vector<Value> results;
        const size_t refusedBefore = refusals();

        auto cashier = ZobWapPayViewController::create(start, std::nullopt,
                                                       [&results](const Value& result) { results.push_back(result); });
        window->addSubview(cashier->view());
        const auto page = std::dynamic_pointer_cast<WebKitWebView>(cashier->wapPayView());
        ASSERT_TRUE(page);
        ASSERT_NO_FATAL_FAILURE(attempt(row, *page, refusedBefore));
        if (row.outcome == Outcome::accepted) {
            ASSERT_TRUE(waitFor([&] { return !results.empty(); })) << "the cashier's own page did not end it";
            EXPECT_EQ(results[0], Value::dict({{"resultStatus", "9000"}, {"memo", "planted"}}));
            return;
        }
        platform::UrlRequest sentinel;
        sentinel.url = operatorSite.baseUrl() + prefix + "sentinel";
        page->loadRequest(sentinel);
        ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
        EXPECT_EQ(results, std::vector<Value>{Value::dict({{"end_code", "sentinel"}})});
        EXPECT_EQ(cashier->view()->superview(), nullptr);
    }

    std::function<void(httplib::Server&)> routes() {
        return [this](httplib::Server& server) { pages.serve(server); };
    }

    Pages pages;
    PageServer operatorSite{routes()};
    PageServer otherPort{routes()};
    PageServer foreignSite{routes()};
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> game;
    std::vector<std::string> received;
};

TEST_F(CommandOrigins, OnlyTheOperatorsPagesAndFramesCommandTheSdkPage) {
    const auto rows = hostileRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        trySdkPage(rows[i], "/sdk/" + std::to_string(i) + "/");
    }
}

TEST_F(CommandOrigins, OnlyTheCashiersOwnPagesAndFramesEndIt) {
    const auto rows = hostileRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        tryCashier(rows[i], "/cashier/" + std::to_string(i) + "/");
    }
}

// The command texts as the page wrote them, full addresses included, and commands from the
// operator's frames and from a redirect of the SDK's own load, all in the engine.
TEST_F(CommandOrigins, TheOperatorsCommandsArriveAsThePageWroteThem) {
    auto page = openOperatorPage("/examples/page", "<p>operator</p>");
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return !page->isHidden() && !page->isLoading(); })) << "the page never showed";
    auto& defaults = Platform::current()->userDefaults();
    page->evaluateJavaScript("location.href='sdk://changeServer=http://127.0.0.1:9/x'");
    EXPECT_TRUE(waitFor([&] { return defaults.stringForKey("server_url").has_value(); }));
    EXPECT_EQ(defaults.stringForKey("server_url"), "http://127.0.0.1:9/x") << "stored as written, colon and all";
    const auto& opened = Platform::current()->application().openedURLs();
    page->evaluateJavaScript("location.href='sdk://open=http://h/a?b=c'");
    EXPECT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"http://h/a?b=c"});

    // A frame whose address is a command, and an operator frame that navigates itself.
    openOperatorPage("/examples/frames", "<iframe src='sdk://changeStyleName=from-a-frame'></iframe>"
                                         "<iframe src='{O}/examples/frame'></iframe>");
    pages.put("/examples/frame", std::string(kHead) +
                                     "<script>setTimeout(function(){location.href='sdk://center?msg=frame'},0);</script>" +
                                     std::string(kTail));
    EXPECT_TRUE(waitForReceived(std::string(tirelCenterNotification) + " frame"));
    EXPECT_EQ(defaults.stringForKey("style_name"), "from-a-frame");

    // The CDN's answer to the SDK's own load is a redirect to the login command: the command
    // runs, and no failure page is shown.
    received.clear();
    const size_t open = sdkPages(*game).size();
    openOperatorPage("/examples/redirect", "redirect:sdk://login?open_id=u-r&token=t-r&timestamp=7&login_key=LK-r");
    EXPECT_TRUE(waitForReceived(std::string(tirelLoginNotification) + " "));
    EXPECT_EQ(TirelLoginInfo::getInstance().openId(), "u-r");
    EXPECT_EQ(Platform::current()->keychain().stringForKey("login_key"), "LK-r");
    EXPECT_EQ(received, std::vector<std::string>{std::string(tirelLoginNotification) + " "});
    EXPECT_EQ(sdkPages(*game).size(), open) << "the login command closed its page";
}

// By the engine's default referrer policy an HTTPS document names nobody to another scheme;
// the web view has every HTTPS document name its origin, so that the operator's HTTPS pages
// and frames are heard, and another HTTPS site's frame is still refused.
TEST_F(CommandOrigins, AnHttpsOperatorsPageAndFramesAreHeardAndAnotherSitesAreNot) {
    TestCertificate certificate;
    ASSERT_TRUE(WebKitWebView::trustCertificate(certificate.pem(), "127.0.0.1"));
    PageServer secureSite{routes(), certificate};
    PageServer secureForeign{routes(), certificate};
    manager().setCdn_server_url(secureSite.baseUrl());
    const auto page = [&](const std::string& body) {
        std::string text = body;
        replaceAll(text, "{S}", secureSite.baseUrl());
        replaceAll(text, "{F}", secureForeign.baseUrl());
        return std::string(kHead) + text + std::string(kTail);
    };
    // The operator's frame comes once the other site's command was refused: its command closes
    // the page, after which the other frame's would never be asked about.
    pages.put("/https/main", page("<iframe src='{F}/https/foreign'></iframe>"));
    pages.put("/https/foreign", page("<script>location.href='sdk://set?login_key=planted';</script>"));
    pages.put("/https/own", page("<script>setTimeout(function(){location.href='sdk://center?msg=https'},0);</script>"));
    Platform::current()->keychain().setString("login_key", kStoredKey);
    const size_t refusedBefore = refusals();

    manager().openUrl(game, secureSite.baseUrl() + "/https/main");
    EXPECT_TRUE(waitFor([&] { return refusals() > refusedBefore; })) << "the other site's frame was never refused";
    const auto main = std::dynamic_pointer_cast<WebKitWebView>(webViewOf(*sdkPages(*game).back()));
    ASSERT_TRUE(main);
    main->evaluateJavaScript("var f=document.createElement('iframe');f.src='" + secureSite.baseUrl() +
                             "/https/own';document.body.appendChild(f)");
    EXPECT_TRUE(waitForReceived(std::string(tirelCenterNotification) + " https")) << "the operator's frame was not heard";
    EXPECT_EQ(Platform::current()->keychain().stringForKey("login_key"), kStoredKey);

    // The cashier's HTTPS start page.
    pages.put("/https/cashier", page("<script>location.href='sdklite://h5quit?end_code=9000';</script>"));
    std::vector<Value> results;
    auto cashier = ZobWapPayViewController::create(secureSite.baseUrl() + "/https/cashier", std::nullopt,
                                                   [&results](const Value& result) { results.push_back(result); });
    window->addSubview(cashier->view());
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    EXPECT_EQ(results[0], Value::dict({{"end_code", "9000"}}));
}

}  // namespace
