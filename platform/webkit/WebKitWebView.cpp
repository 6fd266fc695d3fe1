#include <tirel/platform/webkit/WebKitWebView.h>

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>

#include <tirel/platform/foundation/Lifetime.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/foundation/StallMonitor.h>
#include <tirel/platform/foundation/Url.h>
#include "platform/foundation/WebOrigin.h"
#include <tirel/platform/uikit/Image.h>
#include "platform/webkit/EngineAddress.h"
#include "platform/webkit/EngineErrors.h"
#include <tirel/platform/webkit/GlibRunLoopDriver.h>

// The engine's view type by its cast macro, which names the type unqualified: outside our
// namespace, where our class of the same name does not hide it.
static WebKitWebView* engineViewOf(gpointer object) { return WEBKIT_WEB_VIEW(object); }

namespace tirel::platform {

namespace {

constexpr const char* kBlankAddress = "about:blank";
// The key under which the engine's view carries its Engine, for the scheme handler: an
// Engine::OnWidget, as the widget may outlive the web view in the engine's hands.
constexpr const char* kEngineKey = "tirel-web-view-engine";

void log(const std::string& message) { Platform::current()->log().write("WebKitWebView: " + message); }

Error urlError(int64_t code, const char* what) { return Error(url_error::kDomain, code, what); }

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Schemes the engine loads as documents; any other allowed address fails as unsupported.
bool isDocumentScheme(const std::string& scheme) {
    const std::string s = lowerCase(scheme);
    return s == "http" || s == "https" || s == "about" || s == "data" || s == "blob";
}

// Schemes the engine keeps to itself: no handler of ours may be registered for them, and a
// page's navigation to one is not followed.
bool isEngineScheme(const std::string& scheme) {
    const std::string s = lowerCase(scheme);
    return s.empty() || s == "file" || s == "ftp" || s == "ws" || s == "wss" || s == "javascript" ||
           s == "resource" || s.starts_with("webkit");
}

std::string schemeOf(const std::string& address) {
    const size_t colon = address.find(':');
    return colon == std::string::npos ? std::string() : address.substr(0, colon);
}

// The engine's own form of an address (as its navigations and load events name it).
std::string engineForm(const std::string& address) {
    WebKitURIRequest* request = webkit_uri_request_new(address.c_str());
    const char* uri = webkit_uri_request_get_uri(request);
    std::string form = uri ? uri : address;
    g_object_unref(request);
    return form;
}

// The Referer the engine put on a request: the address (or only the origin) of the document
// that made it, by the document's referrer policy; nothing for a document without an origin
// or one that sends no referrer.
std::optional<std::string> refererOf(SoupMessageHeaders* headers) {
    const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    if (!referer || !*referer) return std::nullopt;
    return std::string(referer);
}

// The script world in which whenPainted waits for the document's frames.
constexpr const char* kPaintWorld = "tirel-paint";

// How many navigations to other schemes are remembered while the engine has not shown which
// frame made them (see Engine::commands), and how many own addresses whose navigation the
// engine has not put to us yet.
constexpr size_t kMostPending = 16;

// One engine context for every web view of the process, ephemeral: nothing a page stores (a
// cache, cookies) outlives the process. Never destroyed, as the engine's processes live with it.
WebKitWebContext* sharedContext() {
    static WebKitWebContext* context = webkit_web_context_new_ephemeral();
    return context;
}

// What every document of every web view runs first, in a script world of its own that the
// page's scripts cannot reach: an HTTPS document names its origin to other schemes too. By
// the engine's default referrer policy a document of https sends no Referer to a scheme that
// is not https, which would leave a command from the operator's HTTPS page without an
// initiator; "origin-when-cross-origin" sends the origin across schemes and origins, and the
// whole address within its own origin, as before. A page's own referrer policy set later
// (a meta element of its own) still wins: a page that turns the referrer off is not heard.
constexpr const char* kReferrerScript =
    "if(location.protocol==='https:'){var m=document.createElement('meta');m.name='referrer';"
    "m.content='origin-when-cross-origin';(document.head||document.documentElement).appendChild(m);}";
constexpr const char* kScriptWorld = "tirel-web-view";

// The user content of every web view: the script above in all frames. Never destroyed, as the
// context is not.
WebKitUserContentManager* sharedUserContent() {
    static WebKitUserContentManager* content = [] {
        WebKitUserContentManager* manager = webkit_user_content_manager_new();
        WebKitUserScript* script =
            webkit_user_script_new_for_world(kReferrerScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kScriptWorld, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
        return manager;
    }();
    return content;
}

bool partnerReady = false;  // the process partner has shown its empty document: its process is up

void onPartnerLoad(::WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) partnerReady = true;
}

// The view whose web process every page shares. The engine starts a process for each view it
// makes (nine or ten in a demo run, over 100 MB each); a view made "related" to another shares
// that one's process instead, and its settings and content manager (sharedUserContent's). This
// one loads nothing but the empty document, so that the process is up before the first page is
// asked for. Never destroyed, like the context.
::WebKitWebView* processPartner() {
    static ::WebKitWebView* partner = [] {
        // Every view's settings: related views share these, which the page process takes as
        // it starts. No window opens by itself; the pages are drawn without the GPU.
        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        auto* view = engineViewOf(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", sharedContext(),
                                                                 "settings", settings, "user-content-manager",
                                                                 sharedUserContent(), nullptr)));
        g_object_unref(settings);
        g_signal_connect(view, "load-changed", G_CALLBACK(onPartnerLoad), nullptr);
        webkit_web_view_load_uri(view, kBlankAddress);
        return view;
    }();
    return partner;
}

// A new engine view in the shared process, with the partner's content manager: the
// "related-view" property alone shares the process and settings but not the user content.
// The settings are not given again (see the constructor).
GtkWidget* newEngineView() {
    return GTK_WIDGET(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", processPartner(),
                                                     "user-content-manager", sharedUserContent(), nullptr)));
}

// A GObject reference held by a C++ value.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using PolicyRef = std::unique_ptr<WebKitPolicyDecision, ObjectUnref>;

// The delegate's answer to a navigation it was asked about on a run-loop task.
struct Answer {
    bool asked = false;
    bool allowed = false;
};

// One load of the main frame. `own` loads are made by this object (loadRequest, reload, an
// HTML text, navigate) and reported as started at once; the others are the page's own and
// start when the engine starts them. `ended` is set once the load finished, failed or was
// interrupted: from then on the engine's events for it are not reported.
struct Load {
    UrlRequest request;
    std::optional<std::string> html;
    bool own = false;
    bool requested = false;  // loadRequest or reload
    // The addresses the load went through, as the engine names them: for an own load its
    // address, then each redirect the engine reported for it.
    std::vector<std::string> chain;
    bool decided = false;    // own: the engine put its navigation to us
    bool contested = false;  // own: another navigation was let go before the engine started one
    bool certain = false;    // own: the engine's start is this load's, beyond doubt
    bool engineStarted = false;  // the engine reported its start
    bool committed = false;
    bool ended = false;
    // Set when the engine redirected the load to an address it cannot show: the delegate's
    // answer about that address, which decides how the load ends.
    std::shared_ptr<Answer> redirectedToCommand;
    Timer timeout;
};

// A navigation to a scheme the engine cannot show, which the engine is let go ahead with to
// learn who made it: every frame's reaches onCommandScheme with its maker's Referer (and the
// delegate is asked then), the main frame's also starts a load that then fails.
struct CommandNavigation {
    std::string url;  // the engine's form
    int navigationType = WebView::kNavigationOther;
    bool reached = false;  // onCommandScheme had it
    std::shared_ptr<Answer> answer = std::make_shared<Answer>();
};

}  // namespace

struct WebKitWebView::Engine {
    explicit Engine(WebKitWebView& owner) : owner(owner) {}

    WebKitWebView& owner;
    // The run loop of the platform that made the view; none: the installed platform's.
    std::shared_ptr<RunLoop> runLoop;
    GtkWidget* window = nullptr;  // the offscreen window
    GtkWidget* widget = nullptr;  // the engine's view; one reference of ours
    GCancellable* cancellable = g_cancellable_new();

    std::shared_ptr<Load> current;
    // The engine's forms of own loads' addresses whose navigation the engine has not yet put
    // to us: that decision is not asked again (the delegate was asked when the load was made).
    std::deque<std::string> undecidedOwn;
    // The address of the last navigation the delegate allowed, for a page load the engine
    // starts before it reports its address.
    std::string lastAllowed;
    // Navigations to schemes the engine cannot show, oldest first; those of the main frame
    // are known by the failure of the load they start, those of frames by nothing more.
    std::deque<CommandNavigation> commands;
    // Redirects to schemes the engine cannot show that were let go to learn whether they are
    // the main frame's (the engine then reports the main frame's load as redirected there).
    std::deque<std::string> commandRedirects;
    // Set while the engine's start of a main-frame load is held: a command navigation that
    // may be the main frame's had not reached onCommandScheme, and the next event shows whose
    // the start is.
    bool heldStart = false;
    std::optional<UrlRequest> request;
    std::optional<std::string> requestHtml;
    bool requestWasRequested = false;
    std::optional<std::string> documentUrl;
    std::string documentHtml;
    std::optional<UrlRequest> documentRequest;
    std::vector<std::string> scripts;
    double scriptTimeout = kDefaultScriptTimeout;
    // whenPainted's callers: waiting for the document's frame, then for the widget to have
    // it, then for the widget's next draw.
    std::vector<std::function<void()>> awaitingFrame;
    std::vector<std::function<void()>> awaitingContent;
    std::vector<std::function<void()>> awaitingDraw;
    bool contentCheckPosted = false;
    bool checkingContent = false;
    // Declared last: it ends first, before the members its guards' callbacks touch.
    Lifetime lifetime;

    // What the widget carries under kEngineKey: its Engine, through the Engine's guard.
    struct OnWidget {
        Lifetime::Guard alive;
        Engine* engine;
    };
    static Engine* ofWidget(gpointer widget) {
        auto* on = widget ? static_cast<OnWidget*>(g_object_get_data(G_OBJECT(widget), kEngineKey)) : nullptr;
        return on && on->alive.alive() ? on->engine : nullptr;
    }

    ::WebKitWebView* view() const { return engineViewOf(widget); }

    RunLoop& loop() const { return runLoop ? *runLoop : Platform::current()->runLoop(); }

    // Queues `task` on the run loop while the web view exists.
    void post(std::function<void()> task) {
        loop().post([alive = lifetime.guard(), task = std::move(task)] {
            if (alive.alive()) task();
        });
    }
    void postStart() {
        post([this] {
            if (auto delegate = owner.delegate()) {
                const auto timed = StallMonitor::Entry::into(loop(), *delegate, "webViewDidStartLoad");
                delegate->webViewDidStartLoad(owner);
            }
        });
    }
    void postFinish() {
        post([this] {
            if (auto delegate = owner.delegate()) {
                const auto timed = StallMonitor::Entry::into(loop(), *delegate, "webViewDidFinishLoad");
                delegate->webViewDidFinishLoad(owner);
            }
        });
    }
    void postFailure(Error error) {
        post([this, error = std::move(error)] {
            if (auto delegate = owner.delegate()) {
                const auto timed = StallMonitor::Entry::into(loop(), *delegate, "didFailLoadWithError");
                delegate->didFailLoadWithError(owner, error);
            }
        });
    }

    // Ends the load in progress with a cancellation, queued before anything of a later load.
    void interrupt() {
        if (!current) return;
        auto load = std::exchange(current, nullptr);
        if (load->ended) return;
        load->ended = true;
        load->timeout.invalidate();
        postFailure(urlError(url_error::kCancelled, "cancelled"));
    }

    void fail(const std::shared_ptr<Load>& load, Error error) {
        load->ended = true;
        load->timeout.invalidate();
        postFailure(std::move(error));
    }

    // Makes `load` the current one; the engine is told by the caller.
    void begin(const std::shared_ptr<Load>& load) {
        interrupt();
        request = load->request;
        requestHtml = load->html;
        requestWasRequested = load->requested;
        current = load;
    }

    // A load that never reaches the engine: its start, then its failure.
    void refuse(const std::shared_ptr<Load>& load, Error error) {
        begin(load);
        postStart();
        fail(load, std::move(error));
        current.reset();
    }

    void expectOwnDecision(const std::string& form) {
        if (undecidedOwn.size() >= kMostPending) undecidedOwn.pop_front();
        undecidedOwn.push_back(form);
    }

    void startOwn(const std::shared_ptr<Load>& load) {
        begin(load);
        postStart();
        if (load->html) {
            const bool blank = load->request.url == kBlankAddress;
            load->chain.push_back(blank ? std::string(kBlankAddress) : engineForm(load->request.url));
            expectOwnDecision(load->chain.back());
            webkit_web_view_load_html(view(), load->html->c_str(), blank ? nullptr : load->request.url.c_str());
            return;
        }
        const double seconds = load->request.timeout;
        std::weak_ptr<Load> weak = load;
        load->timeout = loop().after(
            std::isfinite(seconds) && seconds > 0 ? seconds : UrlRequest::kDefaultTimeout, [this, weak] {
                auto load = weak.lock();
                if (!load || load->ended || load->committed || current != load) return;
                fail(load, urlError(url_error::kTimedOut, "timed out"));
                webkit_web_view_stop_loading(view());
            });
        WebKitURIRequest* engineRequest = webkit_uri_request_new(load->request.url.c_str());
        const char* form = webkit_uri_request_get_uri(engineRequest);
        load->chain.push_back(form ? form : load->request.url);
        expectOwnDecision(load->chain.back());
        webkit_web_view_load_request(view(), engineRequest);
        g_object_unref(engineRequest);
    }

    // Loads an address of ours: checked as the stand-in web view checks it, then handed over.
    void loadAddress(const std::shared_ptr<Load>& load) {
        const auto url = Url::parse(load->request.url);
        if (!url || !url->scheme()) return refuse(load, urlError(url_error::kBadURL, "bad URL"));
        if (!isDocumentScheme(*url->scheme())) return refuse(load, urlError(url_error::kUnsupportedURL, "unsupported URL"));
        startOwn(load);
    }

    bool askDelegate(const UrlRequest& asked, int navigationType) {
        auto delegate = owner.delegate();
        if (!delegate) return true;
        const Lifetime::Guard alive = lifetime.guard();
        // Asked from the engine's signal, outside any task of the loop: timed here or nowhere.
        const auto timed = StallMonitor::Entry::into(loop(), *delegate, "shouldStartLoadWithRequest");
        const bool allowed = delegate->shouldStartLoadWithRequest(owner, asked, navigationType);
        return allowed && alive.alive();
    }

    // The engine's signals.
    static gboolean onDecidePolicy(::WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
        auto* engine = static_cast<Engine*>(data);
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
                engine->decideNavigation(decision);
                return TRUE;
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                // A page never opens a window of its own.
                webkit_policy_decision_ignore(decision);
                return TRUE;
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
                // What cannot be shown is not downloaded either: the load fails.
                if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
                    webkit_policy_decision_use(decision);
                else
                    webkit_policy_decision_ignore(decision);
                return TRUE;
        }
        return FALSE;
    }

    // Whether the engine's navigation is that of an own load, which the delegate was asked
    // about when the load was made: the engine's form of its address, the type "other", no
    // redirect and no referrer (a page's navigation carries its document's, unless the
    // document sends none; then it is the page's navigation to the very same address).
    bool isOwnDecision(const std::string& uri, WebKitNavigationType type, bool redirect, bool referred) {
        if (redirect || referred || type != WEBKIT_NAVIGATION_TYPE_OTHER) return false;
        const auto found = std::find(undecidedOwn.begin(), undecidedOwn.end(), uri);
        if (found == undecidedOwn.end()) return false;
        undecidedOwn.erase(undecidedOwn.begin(), found + 1);
        return true;
    }

    void decideNavigation(WebKitPolicyDecision* decision) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
        const bool redirect = webkit_navigation_action_is_redirect(action);
        WebKitURIRequest* engineRequest = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(engineRequest);
        const std::string address = uri ? uri : "";
        const int navigationType = redirect ? kNavigationOther : static_cast<int>(type);
        const std::string scheme = schemeOf(address);
        // Own loads are of web addresses only, so these are always the page's.
        if (!isDocumentScheme(scheme)) {
            if (isEngineScheme(scheme)) {
                webkit_policy_decision_ignore(decision);
                return;
            }
            registerCommandScheme(scheme);
            if (redirect) {
                if (commandRedirects.size() >= kMostPending) commandRedirects.pop_front();
                commandRedirects.push_back(address);
            } else {
                if (commands.size() >= kMostPending) commands.pop_front();
                commands.push_back(CommandNavigation{address, navigationType});
            }
            webkit_policy_decision_use(decision);
            return;
        }
        // A redirect's Referer is that of the navigation it belongs to, not the redirecting
        // server's: a redirect hop is asked without an initiator.
        const auto referer = refererOf(webkit_uri_request_get_http_headers(engineRequest));
        if (isOwnDecision(address, type, redirect, referer.has_value())) {
            if (current && current->own && !current->engineStarted && current->chain.front() == address)
                current->decided = true;
            webkit_policy_decision_use(decision);
            return;
        }
        UrlRequest asked;
        asked.url = address;
        if (!redirect) asked.initiator = referer;
        // The decision waits for the delegate, asked on a run-loop task like every other call;
        // a web view that is gone by then refuses it.
        auto held = std::make_shared<PolicyRef>(WEBKIT_POLICY_DECISION(g_object_ref(decision)));
        loop().post([this, alive = lifetime.guard(), held, asked, navigationType, redirect] {
            WebKitPolicyDecision* pending = held->get();
            if (!alive.alive() || !askDelegate(asked, navigationType)) {
                webkit_policy_decision_ignore(pending);
                return;
            }
            lastAllowed = asked.url;
            // Another navigation goes ahead before the engine has started an own load: the
            // start that follows may be that one's.
            if (!redirect && current && current->own && !current->engineStarted) current->contested = true;
            webkit_policy_decision_use(pending);
        });
    }

    static void onLoadChanged(::WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* engine = static_cast<Engine*>(data);
        const char* uri = webkit_web_view_get_uri(view);
        const std::string address = uri ? uri : "";
        if (event == WEBKIT_LOAD_STARTED && engine->commandMayStart()) {
            engine->releaseHeldStart();
            engine->heldStart = true;
            return;
        }
        engine->releaseHeldStart();
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                engine->started();
                break;
            case WEBKIT_LOAD_REDIRECTED:
                engine->redirected(address);
                break;
            case WEBKIT_LOAD_COMMITTED:
                engine->committed(address.empty() ? std::string(kBlankAddress) : address);
                break;
            case WEBKIT_LOAD_FINISHED:
                engine->finished();
                break;
        }
    }

    // Whether a start the engine reports may be that of the main frame's navigation to a
    // command address: one has been let go and has not reached onCommandScheme yet.
    bool commandMayStart() const {
        return std::any_of(commands.begin(), commands.end(), [](const CommandNavigation& c) { return !c.reached; });
    }

    void releaseHeldStart() {
        if (std::exchange(heldStart, false)) started();
    }

    // onCommandScheme's part: the engine asks for the address of a navigation to a command
    // scheme, with its maker's Referer. A request that matches no navigation is a page's
    // subresource (an image, a fetch) and is no command.
    void commandRequested(const std::string& uri, std::optional<std::string> referer) {
        const auto found = std::find_if(commands.begin(), commands.end(),
                                        [&uri](const CommandNavigation& c) { return !c.reached && c.url == uri; });
        if (found == commands.end()) return;
        found->reached = true;
        UrlRequest asked;
        asked.url = EngineAddress::asWritten(uri);
        asked.initiator = std::move(referer);
        post([this, asked, type = found->navigationType, answer = found->answer] {
            answer->allowed = askDelegate(asked, type);
            answer->asked = true;
        });
    }

    // The main frame's navigation to a command address failed, as it does (the engine cannot
    // show it): the delegate was asked when the engine reached for the address; one it allowed
    // is reported as a load that fails as unsupported, as in the stand-in web view.
    void mainFrameCommand(const CommandNavigation& command) {
        UrlRequest asked;
        asked.url = EngineAddress::asWritten(command.url);
        post([this, asked, type = command.navigationType, answer = command.answer] {
            // Not reached: the engine never asked for the address, so nothing tells who made it.
            if (!answer->asked) answer->allowed = askDelegate(asked, type);
            if (!answer->allowed) return;
            auto load = std::make_shared<Load>();
            load->request = asked;
            refuse(load, urlError(url_error::kUnsupportedURL, "unsupported URL"));
        });
    }

    void started() {
        // The engine may still report the start of an own load this one replaced before the
        // engine began it; either way the start belongs to the own load that is not committed.
        if (current && current->own && !current->committed && !current->ended) {
            if (!current->engineStarted) current->certain = current->decided && !current->contested;
            current->engineStarted = true;
            return;
        }
        // The page's own navigation of the main frame. The engine still names the document on
        // show here; the address is the one last allowed until the engine names it.
        auto load = std::make_shared<Load>();
        load->request.url = lastAllowed;
        load->engineStarted = true;
        begin(load);
        postStart();
    }

    // The load the engine's events are about: the current one, once the engine started it.
    Load* engineLoad() const { return current && current->engineStarted && !current->ended ? current.get() : nullptr; }

    void redirected(const std::string& uri) {
        Load* load = engineLoad();
        if (!load) return;
        const auto toCommand = std::find(commandRedirects.begin(), commandRedirects.end(), uri);
        if (toCommand != commandRedirects.end()) {
            commandRedirects.erase(commandRedirects.begin(), toCommand + 1);
            redirectToCommand(*load, uri);
            return;
        }
        load->chain.push_back(uri);
        if (!load->own) load->request.url = uri;
    }

    // The main frame's load was redirected to a command address. For an own load the request
    // answers for it: the initiator is the address the host asked for. The engine then fails
    // the load; it ends as unsupported when the delegate allowed the address, as cancelled
    // when it refused it (as a refused redirect does).
    void redirectToCommand(Load& load, const std::string& uri) {
        UrlRequest asked;
        asked.url = EngineAddress::asWritten(uri);
        if (load.own && load.requested && load.certain) asked.initiator = load.request.url;
        load.redirectedToCommand = std::make_shared<Answer>();
        post([this, asked, answer = load.redirectedToCommand] {
            answer->allowed = askDelegate(asked, kNavigationOther);
            answer->asked = true;
        });
    }

    void committed(const std::string& uri) {
        // A new document: the frames of the old one, and their navigations, are gone.
        commands.clear();
        commandRedirects.clear();
        Load* load = engineLoad();
        documentUrl = uri;
        documentHtml = load && load->html ? *load->html : std::string();
        // The document is the own load's only when the engine started that load beyond doubt
        // and committed the address its redirects ended at.
        const bool own = load && load->requested && load->certain && !load->chain.empty() && load->chain.back() == uri;
        documentRequest = own ? std::optional<UrlRequest>(load->request) : std::nullopt;
        if (load) {
            if (!load->own) load->request.url = uri;
            load->committed = true;
            load->timeout.invalidate();
        }
    }

    void finished() {
        // After a failure the engine still reports a finish (of the document it kept): not ours.
        if (!engineLoad()) return;
        auto load = std::exchange(current, nullptr);
        load->ended = true;
        load->timeout.invalidate();
        if (!load->html) readMarkup();
        postFinish();
    }

    static gboolean onLoadFailed(::WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
        auto* engine = static_cast<Engine*>(data);
        const std::string failing = uri ? uri : "";
        if (engine->heldStart) {
            for (auto it = engine->commands.begin(); it != engine->commands.end(); ++it) {
                if (it->url != failing) continue;
                const CommandNavigation command = *it;
                // The ones before it were frames' navigations.
                engine->commands.erase(engine->commands.begin(), it + 1);
                engine->heldStart = false;
                engine->mainFrameCommand(command);
                return TRUE;
            }
        }
        engine->releaseHeldStart();
        engine->failed(error, failing);
        return TRUE;  // no error page of the engine's: the delegate decides what to show
    }

    void failed(const GError* error, const std::string& uri) {
        if (!engineLoad()) return;
        if (auto answer = current->redirectedToCommand) {
            auto load = std::exchange(current, nullptr);
            post([this, load, answer] {
                fail(load, answer->allowed ? urlError(url_error::kUnsupportedURL, "unsupported URL")
                                           : urlError(url_error::kCancelled, "cancelled"));
            });
            return;
        }
        // Own loads are cancelled by this object, which has reported it already; a
        // cancellation the engine reports now is that of a load an own one replaced, or of
        // this one, which the page's navigation replaced.
        if (current->own && error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED &&
            (current->chain.empty() || current->chain.back() != uri))
            return;
        auto load = std::exchange(current, nullptr);
        if (!load->own && !uri.empty()) load->request.url = uri;
        fail(load, EngineErrors::toUrlError(g_quark_to_string(error->domain), error->code));
    }

    static void onProcessTerminated(::WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        auto* engine = static_cast<Engine*>(data);
        log("the engine's page process ended");
        if (auto load = std::exchange(engine->current, nullptr); load && !load->ended)
            engine->fail(load, urlError(url_error::kNetworkConnectionLost, "the page process ended"));
    }

    static gboolean onScriptDialog(::WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
        // No dialogs over the game: a confirmation is declined, a prompt left empty.
        if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM ||
            webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return TRUE;
    }

    // Hands the navigations to `scheme` in every frame to onCommandScheme, so that the engine
    // tells who made them; the first navigation to a scheme registers it for every web view.
    static void registerCommandScheme(const std::string& scheme) {
        static std::vector<std::string> registered;
        const std::string name = lowerCase(scheme);
        if (std::find(registered.begin(), registered.end(), name) != registered.end()) return;
        registered.push_back(name);
        webkit_web_context_register_uri_scheme(sharedContext(), name.c_str(), onCommandScheme, nullptr, nullptr);
        // Nothing is ever loaded from it: a frame of an HTTPS page that navigates there is no
        // mixed content, which the engine would block before it reached for the address.
        webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(sharedContext()),
                                                              name.c_str());
    }

    // The engine asks for the address of a navigation (or a subresource) of a command scheme:
    // nothing is ever loaded from one. Cancelled at once, so that no frame shows an error page.
    static void onCommandScheme(WebKitURISchemeRequest* request, gpointer) {
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        const std::string address = uri ? uri : "";
        const auto referer = refererOf(webkit_uri_scheme_request_get_http_headers(request));
        ::WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
        Engine* engine = ofWidget(view);
        // Finishing lets the engine drop the request: nothing of it is read after this.
        GError* cancelled = g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "not loaded");
        webkit_uri_scheme_request_finish_error(request, cancelled);
        g_error_free(cancelled);
        if (engine && !address.empty()) engine->commandRequested(address, referer);
    }

    // The document has made a frame; the engine shows it in the widget once the frame has
    // reached this process, which the next draws tell.
    void frameMade() {
        for (auto& painted : awaitingFrame) awaitingContent.push_back(std::move(painted));
        awaitingFrame.clear();
        gtk_widget_queue_draw(widget);
    }

    static gboolean onDrawn(GtkWidget*, cairo_t*, gpointer data) {
        auto* engine = static_cast<Engine*>(data);
        if (engine->checkingContent) return FALSE;  // our own look at the widget, not the window's draw
        // The draw just made showed the content found before it.
        for (auto& painted : std::exchange(engine->awaitingDraw, {})) engine->post(std::move(painted));
        if (!engine->awaitingContent.empty() && !engine->contentCheckPosted) {
            engine->contentCheckPosted = true;
            engine->post([engine] { engine->checkContent(); });
        }
        return FALSE;
    }

    // Once the widget has the document's frame to draw, one more draw puts it on the window.
    void checkContent() {
        contentCheckPosted = false;
        if (awaitingContent.empty() || !widgetHasContent()) return;  // the next draw looks again
        for (auto& painted : awaitingContent) awaitingDraw.push_back(std::move(painted));
        awaitingContent.clear();
        gtk_widget_queue_draw(widget);
    }

    // Whether the widget draws anything now: drawn on a transparent surface of its own, some
    // of a few points across it come out opaque (a document draws its background).
    bool widgetHasContent() {
        const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
        if (width < 1 || height < 1) return false;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        checkingContent = true;
        gtk_widget_draw(widget, cr);
        checkingContent = false;
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        bool drawn = false;
        for (int row = 1; row <= 3 && !drawn; ++row)
            for (int column = 1; column <= 3 && !drawn; ++column) {
                const int x = width * column / 4, y = height * row / 4;
                uint32_t pixel;
                std::memcpy(&pixel, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, sizeof pixel);
                drawn = (pixel >> 24) == 0xff;
            }
        cairo_surface_destroy(surface);
        return drawn;
    }

    // Asks the document for two animation frames, the first of which draws it, in a world of
    // our own that the page's scripts cannot reach.
    void awaitFrame() {
        struct Reply {
            Lifetime::Guard alive;
            Engine* engine;
        };
        webkit_web_view_call_async_javascript_function(
            view(), "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))); return true;",
            -1, nullptr, kPaintWorld, nullptr, cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
                if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(engineViewOf(source), result, nullptr))
                    g_object_unref(value);
                if (reply->alive.alive()) reply->engine->frameMade();
            },
            new Reply{lifetime.guard(), this});
    }

    // Keeps the document's markup for documentHtml(), read once it has loaded.
    void readMarkup() {
        struct Reply {
            Lifetime::Guard alive;
            Engine* engine;
        };
        auto* reply = new Reply{lifetime.guard(), this};
        webkit_web_view_evaluate_javascript(
            view(), "document.documentElement ? document.documentElement.outerHTML : ''", -1, nullptr, nullptr,
            cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(engineViewOf(source), result, nullptr);
                if (!value) return;
                if (reply->alive.alive() && jsc_value_is_string(value)) {
                    gchar* text = jsc_value_to_string(value);
                    reply->engine->documentHtml = text;
                    g_free(text);
                }
                g_object_unref(value);
            },
            reply);
    }
};

WebKitWebView::WebKitWebView(Rect frame) : WebView(frame), engine_(std::make_unique<Engine>(*this)) {
    Engine& e = *engine_;
    // Its settings are the process partner's (see there): set again on a view whose process
    // is running, the engine stops drawing the view's page.
    e.widget = newEngineView();
    g_object_set_data_full(G_OBJECT(e.widget), kEngineKey, new Engine::OnWidget{e.lifetime.guard(), &e},
                           [](gpointer on) { delete static_cast<Engine::OnWidget*>(on); });
    g_signal_connect(e.widget, "decide-policy", G_CALLBACK(Engine::onDecidePolicy), &e);
    g_signal_connect(e.widget, "load-changed", G_CALLBACK(Engine::onLoadChanged), &e);
    g_signal_connect(e.widget, "load-failed", G_CALLBACK(Engine::onLoadFailed), &e);
    g_signal_connect(e.widget, "web-process-terminated", G_CALLBACK(Engine::onProcessTerminated), &e);
    g_signal_connect(e.widget, "script-dialog", G_CALLBACK(Engine::onScriptDialog), &e);
    g_signal_connect_after(e.widget, "draw", G_CALLBACK(Engine::onDrawn), &e);
    e.window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(e.window), e.widget);
    boundsDidChange();
    gtk_widget_show_all(e.window);
}

WebKitWebView::~WebKitWebView() {
    Engine& e = *engine_;
    e.lifetime.end();
    e.current.reset();
    g_cancellable_cancel(e.cancellable);
    g_signal_handlers_disconnect_by_data(e.widget, &e);
    webkit_web_view_stop_loading(e.view());
    gtk_widget_destroy(e.widget);
    g_object_unref(e.widget);
    gtk_widget_destroy(e.window);
    g_object_unref(e.cancellable);
}

WebKitWebView::WebKitWebView(const Platform& platform, Rect frame) : WebKitWebView(frame) {
    engine_->runLoop = platform.services().runLoop;
}

std::shared_ptr<WebKitWebView> WebKitWebView::create(Rect frame) { return std::make_shared<WebKitWebView>(frame); }

std::shared_ptr<WebKitWebView> WebKitWebView::create(const Platform& platform, Rect frame) {
    return std::make_shared<WebKitWebView>(platform, frame);
}

bool WebKitWebView::available(std::string* why) {
    static const bool initialised = gtk_init_check(nullptr, nullptr);
    if (!initialised && why) {
        const char* display = g_getenv("DISPLAY");
        *why = display && *display ? std::string("the display ") + display + " cannot be opened"
                                   : std::string("no display (DISPLAY is not set)");
    }
    return initialised;
}

void WebKitWebView::prewarm() { processPartner(); }

bool WebKitWebView::isWarm() { return partnerReady; }

std::string WebKitWebView::engineVersion() {
    return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
           "." + std::to_string(webkit_get_micro_version());
}

bool WebKitWebView::trustCertificate(const std::string& pem, const std::string& host) {
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(pem.c_str(), static_cast<gssize>(pem.size()), nullptr);
    if (!certificate) return false;
    webkit_web_context_allow_tls_certificate_for_host(sharedContext(), certificate, host.c_str());
    g_object_unref(certificate);
    return true;
}

GtkWidget* WebKitWebView::widget() const { return engine_->widget; }

GtkWidget* WebKitWebView::takeWidget() {
    Engine& e = *engine_;
    if (GtkWidget* parent = gtk_widget_get_parent(e.widget)) gtk_container_remove(GTK_CONTAINER(parent), e.widget);
    return e.widget;
}

void WebKitWebView::loadRequest(const UrlRequest& request) {
    if (!engine_->askDelegate(request, kNavigationOther)) return;
    auto load = std::make_shared<Load>();
    load->request = request;
    load->own = true;
    load->requested = true;
    engine_->loadAddress(load);
}

void WebKitWebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    auto load = std::make_shared<Load>();
    load->request.url = baseURL.empty() ? kBlankAddress : baseURL;
    load->html = html;
    load->own = true;
    engine_->startOwn(load);
}

void WebKitWebView::reload() {
    Engine& e = *engine_;
    if (!e.request) return;
    auto load = std::make_shared<Load>();
    load->request = *e.request;
    load->html = e.requestHtml;
    load->own = true;
    load->requested = !load->html && e.requestWasRequested;
    if (!load->html && !e.askDelegate(load->request, kNavigationReload)) return;
    if (load->html)
        e.startOwn(load);
    else
        e.loadAddress(load);
}

bool WebKitWebView::navigate(const std::string& url) {
    UrlRequest request;
    request.url = url;
    // As the document on show would; one of no origin names none.
    const auto& document = engine_->documentUrl;
    if (document && WebOrigin::of(*document)) request.initiator = document;
    if (!engine_->askDelegate(request, kNavigationLinkClicked)) return false;
    request.initiator.reset();
    auto load = std::make_shared<Load>();
    load->request = std::move(request);
    load->own = true;
    engine_->loadAddress(load);
    return true;
}

void WebKitWebView::stopLoading() {
    Engine& e = *engine_;
    if (!e.current || e.current->ended) return;
    e.interrupt();
    webkit_web_view_stop_loading(e.view());
}

bool WebKitWebView::isLoading() const { return engine_->current && !engine_->current->ended; }

std::optional<UrlRequest> WebKitWebView::request() const { return engine_->request; }

std::string WebKitWebView::evaluateJavaScript(const std::string& script) {
    Engine& e = *engine_;
    e.scripts.push_back(script);
    struct Answer {
        bool done = false;
        bool threw = false;
        std::string text;
    };
    auto answer = std::make_shared<Answer>();
    webkit_web_view_evaluate_javascript(
        e.view(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, e.cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Answer>> held(static_cast<std::shared_ptr<Answer>*>(data));
            Answer& answer = **held;
            answer.done = true;
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(engineViewOf(source), result, &error);
            if (!value) {
                answer.threw = true;
                g_clear_error(&error);
                return;
            }
            if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
                gchar* text = jsc_value_to_string(value);
                answer.text = text ? text : "";
                g_free(text);
            }
            g_object_unref(value);
        },
        new std::shared_ptr<Answer>(answer));
    if (!GlibRunLoopDriver::waitForEngine([&] { return answer->done; }, e.scriptTimeout)) {
        log("a script got no answer in time");
        return {};
    }
    if (answer->threw) log("a script ended with an exception");
    return answer->text;
}

void WebKitWebView::runJavaScript(const std::string& script) {
    Engine& e = *engine_;
    e.scripts.push_back(script);
    // The answer is only taken off the engine's hands; it may come after the view has gone
    // (the view's cancellable then ends it), so it touches nothing of the view's.
    webkit_web_view_evaluate_javascript(
        e.view(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, e.cancellable,
        [](GObject* source, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(engineViewOf(source), result, &error))
                g_object_unref(value);
            g_clear_error(&error);
        },
        nullptr);
}

const std::vector<std::string>& WebKitWebView::scripts() const { return engine_->scripts; }

double WebKitWebView::scriptTimeout() const { return engine_->scriptTimeout; }

void WebKitWebView::setScriptTimeout(double seconds) {
    engine_->scriptTimeout = std::isfinite(seconds) && seconds > 0 ? seconds : kDefaultScriptTimeout;
}

std::optional<std::string> WebKitWebView::documentUrl() const { return engine_->documentUrl; }

std::string WebKitWebView::documentHtml() const { return engine_->documentHtml; }

std::optional<UrlRequest> WebKitWebView::documentRequest() const { return engine_->documentRequest; }

std::optional<Image> WebKitWebView::snapshot() {
    Engine& e = *engine_;
    struct Answer {
        bool done = false;
        std::optional<Image> image;
    };
    auto answer = std::make_shared<Answer>();
    webkit_web_view_get_snapshot(
        e.view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, e.cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Answer>> held(static_cast<std::shared_ptr<Answer>*>(data));
            Answer& answer = **held;
            answer.done = true;
            cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(engineViewOf(source), result, nullptr);
            if (!surface) return;
            cairo_surface_flush(surface);
            if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32 ||
                cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24) {
                const int width = cairo_image_surface_get_width(surface);
                const int height = cairo_image_surface_get_height(surface);
                const int stride = cairo_image_surface_get_stride(surface);
                const bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
                const unsigned char* data = cairo_image_surface_get_data(surface);
                std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
                for (int y = 0; y < height; ++y) {
                    std::memcpy(&pixels[static_cast<size_t>(y) * width], data + static_cast<size_t>(y) * stride,
                                static_cast<size_t>(width) * 4);
                    if (opaque)
                        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] |= 0xFF000000u;
                }
                answer.image = Image::fromPixels(width, height, 1, std::move(pixels));
            }
            cairo_surface_destroy(surface);
        },
        new std::shared_ptr<Answer>(answer));
    if (!GlibRunLoopDriver::waitForEngine([&] { return answer->done; }, e.scriptTimeout)) {
        log("the engine gave no picture of the page in time");
        return std::nullopt;
    }
    return answer->image;
}

void WebKitWebView::whenPainted(std::function<void()> painted) {
    Engine& e = *engine_;
    const bool asking = !e.awaitingFrame.empty();
    e.awaitingFrame.push_back(std::move(painted));
    if (!asking) e.awaitFrame();
}

void WebKitWebView::boundsDidChange() {
    if (!engine_ || !engine_->widget) return;
    const Rect box = bounds();
    const int width = std::max(1, static_cast<int>(std::lround(box.width())));
    const int height = std::max(1, static_cast<int>(std::lround(box.height())));
    gtk_widget_set_size_request(engine_->widget, width, height);
}

}  // namespace tirel::platform
