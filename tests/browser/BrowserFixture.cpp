/*
 * Puts a real web engine under a test and keeps a readable trace of what it does. Setup builds the
 * host services on a temporary folder, swaps in the engine's web view and a capturing log, then
 * installs the platform; teardown first uses the driver to run leftover tasks, then uninstalls it.
 * The delegate appends start, finish, fail and ask lines to one list in arrival order, and its
 * queries filter that list by prefix.
 */
#include "tests/browser/BrowserFixture.h"

#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/foundation/ThreadRunLoop.h>
#include <tirel/platform/webkit/GlibRunLoopDriver.h>
#include <tirel/platform/webkit/WebKitWebView.h>

namespace tirel::testing {

void BrowserTest::SetUp() {
    std::string why;
    if (!platform::WebKitWebView::available(&why))
        GTEST_SKIP() << "the web engine needs a display: " << why << "; run the tests under xvfb-run -a";
    data_ = std::make_unique<TempFolder>("tirel-browser");
    runLoop_ = std::make_shared<platform::ThreadRunLoop>();
    driver_ = std::make_unique<platform::GlibRunLoopDriver>(runLoop_);
    auto services = platform::PlatformFactory::hostDefaults(data_->path(), TIREL_SOURCE_DIR "/tests/fixtures/bundle",
                                                            runLoop_);
    // The sink holds its own share of the list, so a line logged late never writes to a destroyed
    // fixture.
    auto lines = log_;
    services.log->setSink([lines](std::string_view line) { lines->emplace_back(line); });
    services.makeWebView = [] { return platform::WebKitWebView::create(); };
    adjustServices(services);
    platform::Platform::install(std::make_shared<platform::Platform>(std::move(services)));
}

void BrowserTest::TearDown() {
    // Still null when setup skipped the test; no platform was installed then, so there is nothing
    // to undo.
    if (!driver_) return;
    // Tasks the test left (a web view's last reports) run while the platform is still there.
    runFor(0.05);
    platform::Platform::install(nullptr);
    driver_.reset();
}

bool BrowserTest::waitFor(const std::function<bool()>& done, double timeout) { return driver_->runUntil(done, timeout); }

void BrowserTest::runFor(double seconds) { driver_->runFor(seconds); }

bool BrowserTest::logged(const std::string& text) const {
    for (const auto& line : *log_)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

bool RecordingDelegate::shouldStartLoadWithRequest(platform::WebView&, const platform::UrlRequest& request,
                                                   int navigationType) {
    calls.push_back("ask " + std::to_string(navigationType) + " " + request.url);
    requests.push_back(request);
    return allow ? allow(request.url, navigationType) : true;
}

void RecordingDelegate::webViewDidStartLoad(platform::WebView&) { calls.push_back("start"); }

void RecordingDelegate::webViewDidFinishLoad(platform::WebView&) { calls.push_back("finish"); }

void RecordingDelegate::didFailLoadWithError(platform::WebView&, const platform::Error& error) {
    calls.push_back("fail " + std::to_string(error.code));
}

std::vector<std::string> RecordingDelegate::loads() const {
    std::vector<std::string> result;
    for (const auto& call : calls)
        if (call.rfind("ask ", 0) != 0) result.push_back(call);
    return result;
}

std::vector<std::string> RecordingDelegate::asked(const std::string& prefix) const {
    std::vector<std::string> result;
    for (const auto& call : calls) {
        if (call.rfind("ask ", 0) != 0) continue;
        const std::string address = call.substr(call.find(' ', 4) + 1);
        if (address.rfind(prefix, 0) == 0) result.push_back(address);
    }
    return result;
}

bool RecordingDelegate::ended() const {
    const auto l = loads();
    // Asks are ignored, so one arriving after "finish" leaves this true, while a new "start" makes
    // it false again; failures match by prefix because their code follows.
    return !l.empty() && (l.back() == "finish" || l.back().rfind("fail", 0) == 0);
}

}  // namespace tirel::testing
