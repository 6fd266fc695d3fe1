/*
 * Slips a recorder between a web view and its delegate: install() reads the present delegate,
 * wraps it and sets the recorder in its place. For a navigation the recorder shortens the address
 * with shown(), asks the real delegate and writes up to two timeline lines around the answer. The
 * load callbacks are passed on without a line. If the delegate no longer exists, navigations are
 * allowed and load callbacks are dropped.
 */
#include "CommandRecorder.h"

#include <algorithm>
#include <cctype>

#include "Timeline.h"
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/StallMonitor.h>
#include <tirel/platform/foundation/Value.h>

namespace tirel::demo {

namespace {

// The SDK's delegate behind the recorder, timed on its own: the stall report names it.
platform::StallMonitor::Entry timed(const platform::WebViewDelegate& delegate, const char* call) {
    // Callers keep the entry in a named local, so that it lives until the delegate's call has
    // returned.
    return platform::StallMonitor::Entry::into(platform::Platform::current()->runLoop(), delegate, call);
}

constexpr const char* kAttachment = "command-recorder";
// A part's name longer than this is no name but data (an escaped order): only its size shows.
constexpr size_t kLongestName = 24;

std::string lowerCase(std::string text) {
    // The unsigned char parameter matters: tolower() is undefined for negative values, which plain
    // char can give for bytes outside ASCII.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool isDocument(const std::string& address) {
    const std::string scheme = lowerCase(address.substr(0, address.find(':')));
    return scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data" || scheme == "blob";
}

const char* navigationName(int type) {
    switch (type) {
        case platform::WebView::kNavigationLinkClicked: return "link clicked";
        case platform::WebView::kNavigationFormSubmitted: return "form submitted";
        case platform::WebView::kNavigationBackForward: return "back or forward";
        case platform::WebView::kNavigationReload: return "reload";
        case platform::WebView::kNavigationFormResubmitted: return "form resubmitted";
        default: return "other";
    }
}

}  // namespace

void CommandRecorder::install(platform::WebView& webView, Timeline& timeline, std::string page) {
    // The attachment also marks a web view that has its recorder. Without this test a second call
    // would wrap the first recorder, and its lines would appear twice.
    if (webView.attachment(kAttachment)) return;
    auto recorder = std::make_shared<CommandRecorder>(webView.delegate(), timeline, std::move(page));
    webView.setAttachment(kAttachment, recorder);
    webView.setDelegate(recorder);
}

std::string CommandRecorder::shown(const std::string& address) {
    const size_t cut = std::min(address.find_first_of("?#"), address.size());
    std::string text = address.substr(0, cut);
    if (cut == address.size() || address[cut] == '#') return text;
    const std::string query = address.substr(cut + 1, address.find('#', cut) - cut - 1);
    std::string names;
    for (size_t start = 0; start < query.size();) {
        // "msg&token=abc" becomes "msg&token", and empty pieces, as in "a&&b", are dropped. For a
        // name that is too long the size shown is that of the whole piece, value included.
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string piece = query.substr(start, end - start);
        const std::string name = piece.substr(0, piece.find('='));
        if (!piece.empty())
            names += (names.empty() ? "" : "&") +
                     (name.size() > kLongestName ? "<" + std::to_string(piece.size()) + " characters>" : name);
        start = end + 1;
    }
    return text + "?" + names;
}

CommandRecorder::CommandRecorder(std::weak_ptr<platform::WebViewDelegate> delegate, Timeline& timeline, std::string page)
    : delegate_(std::move(delegate)), timeline_(timeline), page_(std::move(page)) {}

// A refused command gives one line and an allowed one two; a refused document gives one, an
// allowed document none.
bool CommandRecorder::shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                                 int navigationType) {
    const std::string address = shown(request.url);
    const std::string how = std::string(" (") + navigationName(navigationType) + ")";
    const auto record = [&](const std::string& text, bool allowed) {
        timeline_.record(EventKind::Received, text,
                         {{"event", platform::Value("command")},
                          {"page", platform::Value(page_)},
                          {"address", platform::Value(address)},
                          {"allowed", platform::Value(allowed)}});
    };
    // A command is told when it arrives, before what the delegate does with it.
    const bool command = !isDocument(request.url);
    // Written as not allowed because the delegate has not been asked yet; a second line follows if
    // it agrees.
    if (command) record(page_ + " receives " + address + how, false);
    // The locked pointer keeps the delegate alive through its own call, even if that call makes
    // others let go of it.
    const auto delegate = delegate_.lock();
    bool allowed = true;
    if (delegate) {
        const auto timing = timed(*delegate, "shouldStartLoadWithRequest");
        allowed = delegate->shouldStartLoadWithRequest(webView, request, navigationType);
    }
    if (command && allowed) record(page_ + " lets the page go to " + address, true);
    if (!command && !allowed) record(page_ + " receives " + address + how + " and keeps the page", false);
    return allowed;
}

void CommandRecorder::webViewDidStartLoad(platform::WebView& webView) {
    if (const auto delegate = delegate_.lock()) {
        const auto timing = timed(*delegate, "webViewDidStartLoad");
        delegate->webViewDidStartLoad(webView);
    }
}

void CommandRecorder::webViewDidFinishLoad(platform::WebView& webView) {
    if (const auto delegate = delegate_.lock()) {
        const auto timing = timed(*delegate, "webViewDidFinishLoad");
        delegate->webViewDidFinishLoad(webView);
    }
}

void CommandRecorder::didFailLoadWithError(platform::WebView& webView, const platform::Error& error) {
    if (const auto delegate = delegate_.lock()) {
        const auto timing = timed(*delegate, "didFailLoadWithError");
        delegate->didFailLoadWithError(webView, error);
    }
}

}  // namespace tirel::demo
