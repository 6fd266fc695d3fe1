/*
 * Compares what the SDK, the application and the wallet app show now with what the last look saw,
 * and writes the differences to the timeline. sample() runs the separate looks in a fixed order.
 * Cursors into the lists of opened addresses, scripts and wallet requests pick up every entry
 * added since the last look, one by one. Pages, alerts, the cashier and the loading box are
 * compared by state instead, so one that comes and goes between two looks leaves no line.
 * Controllers and alerts are held weakly, so watching does not keep them alive.
 */
#include "ScreenWatcher.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <tirel/sdk/class/TirelViewController.h>
#include "CommandRecorder.h"
#include "PlayerScripts.h"
#include "SdkScreen.h"
#include "Timeline.h"
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/Url.h>
#include <tirel/platform/uikit/AlertView.h>
#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/WebView.h>
#include <tirel/platform/uikit/WebViewProgressView.h>
#include <tirel/sandbox/WalletApp.h>

namespace tirel::demo {

namespace {

using platform::Value;

std::string quoted(const std::optional<std::string>& text) { return "\"" + text.value_or("") + "\""; }

// The keys of a query, in order: what an address asks for without what it carries.
std::string queryKeys(const std::string& query) {
    std::string keys;
    for (size_t start = 0; start <= query.size();) {
        // Without a further '&' find gives npos, which min turns into the size; start then becomes
        // size + 1 and the loop ends. "a=1&&b" has the pieces "a=1", "" and "b" and gives "a, b".
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string piece = query.substr(start, end - start);
        if (!piece.empty()) keys += (keys.empty() ? "" : ", ") + piece.substr(0, piece.find('='));
        start = end + 1;
    }
    return keys;
}

// The cashier's progress bar and toolbar, found in its view as a game sees them: the bar is the
// progress view, the toolbar the view that holds the close and refresh buttons.
std::shared_ptr<platform::WebViewProgressView> progressBarOf(const platform::View& cashier) {
    for (const auto& view : cashier.subviews())
        if (auto bar = std::dynamic_pointer_cast<platform::WebViewProgressView>(view)) return bar;
    return nullptr;
}

std::shared_ptr<platform::View> toolbarOf(const platform::View& cashier) {
    // Looks exactly one level down: the first direct subview with a button among its own subviews.
    // A button placed directly in the cashier's view does not count.
    for (const auto& view : cashier.subviews())
        for (const auto& inner : view->subviews())
            if (std::dynamic_pointer_cast<platform::Button>(inner)) return view;
    return nullptr;
}

}  // namespace

ScreenWatcher::ScreenWatcher(Scene scene) : scene_(std::move(scene)) {}

ScreenWatcher::~ScreenWatcher() = default;

void ScreenWatcher::sample() {
    // Causes before their effects: an address the application opened (and what the other app
    // made of it) before what the screen shows afterwards, the web cashier leaving before the
    // result script its result leads to.
    sampleOpenedUrls();
    // sampleOpenedUrls already calls this after each new address; this call catches what the
    // wallet read when no new address was seen. The cursors keep an entry from being reported
    // twice.
    sampleWallet();
    sampleLoadingBox();
    sampleCashier();
    sampleAlerts();
    samplePages();
}

void ScreenWatcher::samplePages() {
    auto& timeline = scene_.timeline;
    const auto open = SdkScreen::pages(*scene_.root);
    // Pages that closed since the last look.
    for (auto it = pages_.begin(); it != pages_.end();) {
        // A page counts as closed when its controller is gone, says so itself, or is no longer
        // among the root's pages.
        const auto controller = it->controller.lock();
        if (controller && !controller->isClosed() && std::find(open.begin(), open.end(), controller) != open.end()) {
            ++it;
            continue;
        }
        timeline.record(EventKind::Screen, "SDK page " + it->name + " closed",
                        {{"event", Value("page-closed")}, {"page", Value(it->name)}});
        it = pages_.erase(it);
    }
    for (const auto& controller : open) {
        // A closed controller may still be in the list. Its entry was dropped above, so without
        // this check it would be reported as a newly opened page.
        if (controller->isClosed()) continue;
        auto page = std::find_if(pages_.begin(), pages_.end(),
                                 [&](const Page& p) { return p.controller.lock() == controller; });
        const auto webView = SdkScreen::webViewOf(*controller);
        const auto request = webView ? webView->request() : std::nullopt;
        if (page == pages_.end()) {
            // The name is fixed at the first look and used in all later lines of this page, even
            // if its web view loads another address.
            const std::string name = request ? SdkScreen::fileOf(request->url) : "(no address)";
            timeline.record(EventKind::Screen,
                            "SDK page " + name + " opens over the game (root view tag 10001), loading from the CDN",
                            {{"event", Value("page-opened")}, {"page", Value(name)}});
            pages_.push_back({controller, name, false, 0, timeline.elapsed()});
            // push_back may move the entries, so the iterator is taken afresh.
            page = pages_.end() - 1;
        }
        // The entry stays, so a web view that appears later is picked up by a later look.
        if (!webView) continue;
        CommandRecorder::install(*webView, timeline, "SDK page " + page->name);
        // Shown means visible and with a document; a web view still hidden or without one is tried
        // again at the next look. The flag makes this a single line per page.
        if (!page->shown && !webView->isHidden() && webView->documentUrl()) {
            page->shown = true;
            const double since = timeline.elapsed() - page->openedAt;
            // The time runs from the look that first found the page, rounded to milliseconds:
            // 1.23456 becomes 1235 / 1000 = 1.235.
            timeline.record(EventKind::Screen, "SDK page " + page->name + " shown",
                            {{"event", Value("page-shown")}, {"page", Value(page->name)},
                             {"sinceOpened", Value(std::round(since * 1000) / 1000)}});
            // "login.html" gives the snapshot "login-page"; a name without a dot is used whole.
            scene_.snapshot(page->name.substr(0, page->name.find('.')) + "-page");
        }
        const auto& scripts = webView->scripts();
        // The cursor is also the index PlayerScripts marked the script under, so it has to advance
        // over the player's scripts too, as the loop's increment does on continue.
        for (; page->scripts < scripts.size(); ++page->scripts) {
            if (PlayerScripts::ran(*webView, page->scripts)) continue;  // the player's look or tap, not the SDK's
            const auto message = SdkScreen::successMessage(scripts[page->scripts]);
            if (message)
                timeline.record(EventKind::Screen,
                                "the SDK runs the result script in " + page->name + ": it shows \"" + *message + "\"",
                                {{"event", Value("result-script")}, {"page", Value(page->name)},
                                 {"message", Value(*message)}});
            else
                timeline.record(EventKind::Screen,
                                "the SDK runs a script in " + page->name + " (" +
                                    std::to_string(scripts[page->scripts].size()) + " characters)",
                                {{"event", Value("script")}, {"page", Value(page->name)}});
        }
    }
}

// New pages are appended and closed ones erased, so the last entry is the page opened most
// recently among those still open. The value is on the timeline's clock, taken when the page was
// first seen.
std::optional<double> ScreenWatcher::pageOpenedAt() const {
    if (pages_.empty()) return std::nullopt;
    return pages_.back().openedAt;
}

void ScreenWatcher::sampleLoadingBox() {
    const bool shown = ZobrelSDK::defaultService().isLoadingShown();
    // Only a change is recorded, so a box that stays up over many looks gives one line and one
    // snapshot.
    if (shown == loadingShown_) return;
    loadingShown_ = shown;
    scene_.timeline.record(EventKind::Screen,
                            shown ? "loading box \"加载中\" up on the first window while the SDK asks the gateway"
                                  : "loading box down",
                            {{"event", Value(shown ? "loading-up" : "loading-down")}});
    if (shown) scene_.snapshot("loading-box");
}

void ScreenWatcher::sampleCashier() {
    auto& timeline = scene_.timeline;
    const auto current = ZobrelSDK::defaultService().cashierController();
    // Another controller, or none, resets all the flags, so that the steps of the next cashier are
    // reported anew.
    if (current != cashier_.controller.lock()) {
        cashier_ = Cashier();
        cashier_.controller = current;
    }
    // Until the view is loaded there is no window, toolbar or progress bar to look at.
    if (!current || !current->isViewLoaded()) return;

    const bool onScreen = current->view()->window() != nullptr;
    if (onScreen && !cashier_.onScreen) {
        const auto webView = ZobrelSDK::defaultService().cashierWebView();
        const auto request = webView ? webView->request() : std::nullopt;
        const auto url = request ? platform::Url::parse(request->url) : std::nullopt;
        // Only host and path are written; the query is left out of the line.
        const std::string where = url ? url->host().value_or("") + url->path() : std::string("(no address)");
        timeline.record(EventKind::Screen, "web cashier slides in from the right-hand edge, loading " + where,
                        {{"event", Value("cashier-in")}});
    }
    if (!onScreen && cashier_.onScreen)
        timeline.record(EventKind::Screen, "web cashier slid out and left the window", {{"event", Value("cashier-out")}});
    // Stored only after both comparisons above, which need the previous value, and before the
    // return below, so that the departure is remembered and reported once.
    cashier_.onScreen = onScreen;
    if (!onScreen) return;

    const auto webView = ZobrelSDK::defaultService().cashierWebView();
    if (webView) CommandRecorder::install(*webView, timeline, "the web cashier");
    // A document alone is not enough: the page counts as loaded once the web view has also stopped
    // loading.
    if (webView && !cashier_.pageShown && webView->documentUrl() && !webView->isLoading()) {
        cashier_.pageShown = true;
        timeline.record(EventKind::Screen, "cashier page loaded", {{"event", Value("cashier-page")}});
    }
    const auto progressBar = progressBarOf(*current->view());
    // Without a bar the progress reads as 0, so a missing bar is never taken for a completed one.
    const float progress = progressBar ? progressBar->progress() : 0.0f;
    if (const auto toolbar = toolbarOf(*current->view())) {
        const bool visible = !toolbar->isHidden();
        // A refresh that brings the toolbar back is reported again, as each change of visibility
        // is. The progress goes into the text with three decimals: 0.35 prints as "0.350000" and
        // is cut to "0.350".
        if (cashier_.toolbarVisible != visible) {
            cashier_.toolbarVisible = visible;
            timeline.record(EventKind::Screen,
                            visible ? "cashier toolbar (close, refresh) shown while the page loads, progress bar at " +
                                          std::to_string(progress).substr(0, 5)
                                    : "cashier toolbar hidden: the page has loaded",
                            {{"event", Value(visible ? "toolbar-shown" : "toolbar-hidden")},
                             {"progress", Value(static_cast<double>(progress))}});
        }
    }
    // Unlike the toolbar, this is reported once per cashier: the flag is cleared only with a new
    // controller, so a second run of the bar after a refresh adds no line.
    if (!cashier_.progressFull && progress >= 1.0f) {
        cashier_.progressFull = true;
        timeline.record(EventKind::Screen, "progress bar runs to 1 and fades out",
                        {{"event", Value("progress-complete")}});
    }
}

void ScreenWatcher::sampleAlerts() {
    auto& timeline = scene_.timeline;
    const auto& onScreen = platform::Platform::current()->application().alerts();
    // Dismissed alerts are dropped before new ones are added, so when one alert replaces another
    // between two looks, the dismissal comes first in the timeline.
    for (auto it = alerts_.begin(); it != alerts_.end();) {
        const auto alert = it->lock();
        if (alert && std::find(onScreen.begin(), onScreen.end(), alert) != onScreen.end()) {
            ++it;
            continue;
        }
        timeline.record(EventKind::Screen, "alert dismissed", {{"event", Value("alert-dismissed")}});
        it = alerts_.erase(it);
    }
    for (const auto& alert : onScreen) {
        // Alerts are compared by identity, not by text: a second alert with the same title and
        // message gets its own line.
        const bool known = std::any_of(alerts_.begin(), alerts_.end(), [&](const auto& seen) { return seen.lock() == alert; });
        if (known) continue;
        alerts_.push_back(alert);
        std::string buttons;
        for (long i = 0; i < alert->numberOfButtons(); ++i)
            buttons += (i ? ", " : "") + quoted(alert->buttonTitleAtIndex(i));
        timeline.record(EventKind::Screen,
                        "alert " + quoted(alert->title()) + ": " + quoted(alert->message()) + ", buttons " + buttons,
                        {{"event", Value("alert")}, {"title", Value(alert->title().value_or(""))}});
        scene_.snapshot("alert");
    }
}

void ScreenWatcher::sampleOpenedUrls() {
    auto& timeline = scene_.timeline;
    const auto& opened = platform::Platform::current()->application().openedURLs();
    const std::string own = scene_.bundleIdentifier;
    // Continues where the last look stopped, so several addresses opened in between each get a
    // line, in order.
    for (; openedUrls_ < opened.size(); ++openedUrls_) {
        const std::string& address = opened[openedUrls_];
        // An address that does not parse leaves scheme and host empty; the fallback line then
        // still tells its length.
        const auto url = platform::Url::parse(address);
        const std::string scheme = url && url->scheme() ? *url->scheme() : "";
        const std::string host = url && url->host() ? *url->host() : "";
        const std::string size = " (" + std::to_string(address.size()) + " characters)";
        std::string text, target;
        // The host is part of the test: an address with one of these schemes but another host
        // falls through to the cases below.
        if ((scheme == sandbox::WalletApp::kWalletScheme || scheme == sandbox::WalletApp::kFendixScheme) &&
            host == "zobrelclient") {
            target = scheme == sandbox::WalletApp::kWalletScheme ? "wallet" : "fendix";
            // Remembered beyond this look, because the address that later reopens the game has the
            // game's own scheme and does not tell which app sent it.
            replyingApp_ = target == "wallet" ? "wallet app" : "Fendix app";
            text = "the SDK hands over to the " + replyingApp_ +
                   ": " + scheme + "://zobrelclient/?<hand-off JSON>" + size +
                   ", the screenshot item on the pasteboard";
        } else if (scheme == sandbox::WalletApp::kPortalScheme) {
            target = "portal";
            replyingApp_ = "wallet app";
            text = "the SDK opens the wallet's authorisation entry " + scheme + "://" + host + url->path() +
                   "?<" + queryKeys(url->query().value_or("")) + ">";
        } else if (scheme == own) {
            target = "game";
            text = "the " + replyingApp_ + " reopens the game: " + scheme + "://" + host + "/?<reply>" + size;
        } else if (scheme == "http" || scheme == "https") {
            // The one case whose address is written out in full; the others show only its parts or
            // its length.
            target = "system";
            text = "the system opens " + address;
        } else {
            target = "other";
            text = "the application opens " + scheme + "://" + host + "/..." + size;
        }
        timeline.record(EventKind::App, text,
                        {{"event", Value("opened")}, {"target", Value(target)}, {"scheme", Value(scheme)},
                         {"host", Value(host)}});
        // What the wallet read from a hand-off comes right after it.
        sampleWallet();
    }
}

void ScreenWatcher::sampleWallet() {
    auto& timeline = scene_.timeline;
    auto& wallet = scene_.wallet;
    const auto& handOffs = wallet.handOffs();
    for (; handOffs_ < handOffs.size(); ++handOffs_) {
        const auto& handOff = handOffs[handOffs_];
        // The order is given only by its length. The problems are spelled out in the text, while
        // the fields carry just their number.
        std::string text = "the " + std::string(handOff.appScheme == "fendix" ? "Fendix" : "wallet") +
                           " app reads the hand-off: order of " +
                           std::to_string(handOff.dataString.value_or("").size()) + " characters, request type " +
                           quoted(handOff.requestType) + ", reply scheme " + quoted(handOff.fromAppUrlScheme) +
                           "; screenshot item " + (handOff.screenshotDecoded ? "with a PNG" : "WITHOUT a PNG") +
                           " for scheme " + quoted(handOff.pasteboardScheme);
        for (const auto& problem : handOff.problems) text += "; problem: " + problem;
        timeline.record(EventKind::App, text,
                        {{"event", Value("wallet-read")}, {"app", Value(handOff.appScheme)},
                         {"problems", Value(static_cast<int64_t>(handOff.problems.size()))}});
    }
    const auto& portal = wallet.portalRequests();
    // A separate cursor from the hand-offs, so either list can grow without the other. The
    // hand-offs are written first, whatever the order in which the wallet got the two kinds.
    for (; portalRequests_ < portal.size(); ++portalRequests_) {
        std::string pairs;
        for (const auto& [key, value] : portal[portalRequests_].query)
            pairs += (pairs.empty() ? "" : ", ") + key + "=" + value;
        timeline.record(EventKind::App, "the wallet app asks the player to authorise: " + pairs,
                        {{"event", Value("wallet-portal")}});
    }
}

}  // namespace tirel::demo
