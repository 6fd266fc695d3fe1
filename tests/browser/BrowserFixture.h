#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/ThreadRunLoop.h>
#include <tirel/platform/uikit/WebView.h>
#include <tirel/platform/webkit/GlibRunLoopDriver.h>
#include "tests/support/TempFolder.h"

namespace tirel::testing {

// A test under the real web engine: this machine's platform on a ThreadRunLoop driven by
// GLib's main context, stores in a temporary folder, WebKitWebView as the platform's web view
// and the log captured. Skips the test, saying why, when no display can be opened.
class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Lets a fixture change the platform's services before they are installed.
    virtual void adjustServices(platform::Platform::Services&) {}

    // Runs the run loop and the engine until `done()` holds or `timeout` seconds pass.
    bool waitFor(const std::function<bool()>& done, double timeout = 10);
    // Runs them for `seconds`.
    void runFor(double seconds);
    // Whether a captured log line contains `text`.
    bool logged(const std::string& text) const;

    std::unique_ptr<TempFolder> data_;
    std::shared_ptr<platform::ThreadRunLoop> runLoop_;
    std::unique_ptr<platform::GlibRunLoopDriver> driver_;
    std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
};

// A delegate that records what the web view tells it, one line per call: "start", "finish",
// "fail <code>", "ask <navigation type> <address>"; `allow` decides the asks.
class RecordingDelegate : public platform::WebViewDelegate {
public:
    bool shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                    int navigationType) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void didFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

    // The calls other than asks.
    std::vector<std::string> loads() const;
    // The addresses asked about with the given prefix.
    std::vector<std::string> asked(const std::string& prefix) const;
    bool ended() const;  // the last call is a finish or a failure

    std::vector<std::string> calls;
    // Every request asked about, as the web view put it (with its initiator).
    std::vector<platform::UrlRequest> requests;
    std::function<bool(const std::string& address, int navigationType)> allow;
};

}  // namespace tirel::testing
