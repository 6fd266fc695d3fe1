// The page controller's handling of navigations: each line of the input is an address that a
// page navigates to, in order, with the run loop run after each. A line "initiator<TAB>address"
// is a navigation that a document or frame of that initiator started (an empty one names
// none), put to the controller as the web view puts it; a line without a tab is the
// operator's page's own. The origin rule is checked as a property: a navigation that no
// document of the operator's started changes nothing (no stored value, no key, no
// notification, no address opened, no wallet hand-off, no login record, the page stays open);
// a break of it aborts. A page that a command closed is opened again. Every input gets a
// fresh platform and page, so that nothing an input leaves behind counts as a leak (the leak
// check would otherwise scan the heap after every input). Transfers fail at once: nothing
// leaves the process.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/sdk/class/TirelViewController.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/uikit/Application.h>
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/MemoryUserDefaults.h"
#include "platform/foundation/WebOrigin.h"
#include <tirel/testing/ManualRunLoop.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/net/HttpClient.h>
#include <tirel/platform/headless/HeadlessWebView.h>
#include <tirel/platform/uikit/ViewController.h>

namespace {

using namespace tirel;
using namespace tirel::platform;

const std::string kCdn = "http://cdn.op.example";
const std::string kPayPage = kCdn + "/static/sdk/pay.html?201504211";

// Answers every request, on the run loop, with "cannot connect".
class OfflineHttpClient : public HttpClient {
public:
    explicit OfflineHttpClient(std::shared_ptr<RunLoop> loop) : loop_(std::move(loop)) {}
    std::shared_ptr<HttpRequestHandle> send(HttpRequest, Callback callback) override {
        loop_->post([callback = std::move(callback)] { callback(refused()); });
        return std::make_shared<NoHandle>();
    }
    HttpOutcome sendSync(const HttpRequest&) override { return refused(); }

private:
    static HttpOutcome refused() {
        return HttpOutcome{std::nullopt, Error(url_error::kDomain, url_error::kCannotConnectToHost)};
    }
    struct NoHandle : HttpRequestHandle {
        void cancel() override {}
    };
    std::shared_ptr<RunLoop> loop_;
};

// Stores that count their writes.
struct CountingDefaults : MemoryUserDefaults {
    void setObject(const std::string& key, const Value& value) override {
        ++writes;
        MemoryUserDefaults::setObject(key, value);
    }
    void removeObject(const std::string& key) override {
        ++writes;
        MemoryUserDefaults::removeObject(key);
    }
    size_t writes = 0;
};
struct CountingKeychain : MemoryKeychain {
    bool setString(const std::string& key, const std::string& value) override {
        ++writes;
        return MemoryKeychain::setString(key, value);
    }
    bool removeKey(const std::string& key) override {
        ++writes;
        return MemoryKeychain::removeKey(key);
    }
    size_t writes = 0;
};

// Everything a command can change, to compare before and after a navigation.
struct Effects {
    size_t defaults = 0, keys = 0, notifications = 0, opened = 0, handOffs = 0;
    std::optional<std::string> openId, token, timestamp;
    bool pageOpen = false;
    bool operator==(const Effects&) const = default;
};

struct Fixture {
    std::shared_ptr<ManualRunLoop> loop = std::make_shared<ManualRunLoop>();
    std::shared_ptr<std::vector<std::shared_ptr<HeadlessWebView>>> webViews =
        std::make_shared<std::vector<std::shared_ptr<HeadlessWebView>>>();
    std::unique_ptr<TirelSDKMgr> manager;
    std::shared_ptr<ViewController> parent;
    std::shared_ptr<TirelViewController> page;
    std::shared_ptr<CountingDefaults> defaults = std::make_shared<CountingDefaults>();
    std::shared_ptr<CountingKeychain> keychain = std::make_shared<CountingKeychain>();
    size_t notifications = 0;
    size_t handOffs = 0;

    Fixture() {
        auto services = PlatformFactory::inMemory(loop);
        services.log = std::make_shared<Log>([](std::string_view) {});
        services.userDefaults = defaults;
        services.keychain = keychain;
        services.httpClient = std::make_shared<OfflineHttpClient>(loop);
        auto made = webViews;
        services.makeWebView = [made] {
            made->push_back(HeadlessWebView::create());
            return made->back();
        };
        Platform::install(std::make_shared<Platform>(std::move(services)));
        manager = std::make_unique<TirelSDKMgr>();
        manager->setCdn_server_url(kCdn);
        manager->setServer_url("http://sdk.op.example");
        manager->setStyle_name("sdk");
        manager->setCdn_version("201504211");
        manager->setWebViewWidth(320);
        manager->setWebViewHeight(320);
        manager->setScreenWidth(320);
        manager->setScreenHeight(568);
        manager->setZobrelHandler([this](const std::string&, const std::shared_ptr<TirelViewController>&) { ++handOffs; });
        parent = std::make_shared<ViewController>();
        parent->view();
        for (const char* name : {tirelLoginNotification, tirelPaytNotification, tirelCenterNotification,
                                 tirelShareNotification, tirelErrorNotification, tirelExitNotification}) {
            Platform::current()->notificationCenter().addObserver(this, name, nullptr,
                                                                 [this](const Notification&) { ++notifications; });
        }
    }
    ~Fixture() {
        Platform::current()->notificationCenter().removeObserver(this);
        page.reset();
        parent.reset();
        manager.reset();
        loop->runUntilIdle();
        Platform::install(nullptr);
    }

    HeadlessWebView& openPage() {
        if (!page || page->isClosed()) {
            manager->openUrl(parent, kPayPage + "#open_id=o1&login_key=k1&sign=0123");
            page = std::dynamic_pointer_cast<TirelViewController>(parent->childViewControllers().back());
            webViews->back()->loadHTMLString("<html>page</html>", kPayPage);
            loop->runUntilIdle();
        }
        return *webViews->back();
    }

    Effects effects() const {
        const TirelLoginInfo& record = TirelLoginInfo::getInstance();
        return Effects{defaults->writes,  keychain->writes,  notifications,     Platform::current()->application().openedURLs().size(),
                       handOffs,          record.openId(),   record.token(),    record.timestamp(),
                       page && !page->isClosed()};
    }

    // Whether `initiator` names a document of the operator's: of the CDN's or the SDK server's
    // origin (the page on show is an HTML text, which no load of the SDK's brought), or, when
    // it names none, the failure page the controller showed for the page's failed load.
    bool isOperators(const std::optional<std::string>& initiator, const HeadlessWebView& webView) const {
        if (!initiator) {
            // The failure page with any retry address: the template around its first link.
            const std::string empty = TirelViewController::failurePage("");
            const size_t retry = empty.find("href=\"") + 6;
            const std::string& html = webView.documentHtml();
            return webView.documentUrl() == "about:blank" && html.size() >= empty.size() &&
                   html.compare(0, retry, empty, 0, retry) == 0 &&
                   html.compare(html.size() - (empty.size() - retry), std::string::npos, empty, retry) == 0;
        }
        const auto origin = WebOrigin::of(*initiator);
        return origin && (origin == WebOrigin::of(manager->cdn_server_url()) || origin == WebOrigin::of(manager->server_url()));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixture fixture;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (int count = 0; count < 8 && !rest.empty(); ++count) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        HeadlessWebView& webView = fixture.openPage();
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            webView.navigate(std::string(line));
            fixture.loop->runUntilIdle();
            continue;
        }
        UrlRequest request;
        request.url = std::string(line.substr(tab + 1));
        if (tab > 0) request.initiator = std::string(line.substr(0, tab));
        const Effects before = fixture.effects();
        const bool operators = fixture.isOperators(request.initiator, webView);
        const bool allowed = fixture.page->shouldStartLoadWithRequest(webView, request, WebView::kNavigationOther);
        fixture.loop->runUntilIdle();
        if (!operators) {
            // Another site's document or frame, or one the web view does not name.
            if (fixture.effects() != before) std::abort();
            if (request.url.rfind("sdk://", 0) == 0 && allowed) std::abort();
        }
    }
    return 0;
}
