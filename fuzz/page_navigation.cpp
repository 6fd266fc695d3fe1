// The page controller's handling of navigations: each line of the input is an address that the
// operator's page navigates to, in order, with the run loop run after each. A page that a
// command closed is opened again. Every input gets a fresh platform and page, so that nothing
// an input leaves behind counts as a leak (the leak check would otherwise scan the heap after
// every input). Transfers fail at once: nothing leaves the process.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/sdk/class/TirelViewController.h>
#include <tirel/platform/foundation/ManualRunLoop.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/net/HttpClient.h>
#include "platform/headless/HeadlessWebView.h"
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

struct Fixture {
    std::shared_ptr<ManualRunLoop> loop = std::make_shared<ManualRunLoop>();
    std::shared_ptr<std::vector<std::shared_ptr<HeadlessWebView>>> webViews =
        std::make_shared<std::vector<std::shared_ptr<HeadlessWebView>>>();
    std::unique_ptr<TirelSDKMgr> manager;
    std::shared_ptr<ViewController> parent;
    std::shared_ptr<TirelViewController> page;

    Fixture() {
        auto services = PlatformFactory::inMemory(loop);
        services.log = std::make_shared<Log>([](std::string_view) {});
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
        parent = std::make_shared<ViewController>();
        parent->view();
    }
    ~Fixture() {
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
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixture fixture;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (int count = 0; count < 8 && !rest.empty(); ++count) {
        const size_t end = rest.find('\n');
        const std::string address(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        fixture.openPage().navigate(address);
        fixture.loop->runUntilIdle();
    }
    return 0;
}
