/*
 * Holds the application-wide state: windows, status bar orientation, shown alerts and the routing
 * of URLs. openURL() asks canOpenURL() first, then picks a target by scheme: the system opener for
 * web addresses, the host's opened-URL handler for the application's own schemes, a registered
 * handler for the rest. The target runs later as a run loop task, not inside the call. Schemes are
 * lowered both when stored and when looked up, so case does not matter.
 */
#include <tirel/platform/uikit/Application.h>

#include <algorithm>
#include <cctype>

#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/foundation/StallMonitor.h>
#include <tirel/platform/foundation/Log.h>
#include "platform/foundation/LogAddress.h"
#include <tirel/platform/foundation/Url.h>

namespace tirel::platform {

namespace {
std::string lower(std::string text) {
    // The unsigned char matters: std::tolower is undefined for the negative values a signed char
    // gives for bytes above 0x7f.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
}  // namespace

// A null log is replaced by a new one, so the other methods use log_ without a check.
Application::Application(RunLoop& runLoop, NotificationCenter& notifications, std::shared_ptr<Log> log)
    : runLoop_(runLoop),
      notifications_(notifications),
      log_(log ? std::move(log) : std::make_shared<Log>()),
      mainScreen_(std::make_shared<Screen>()) {}

Application::~Application() = default;

void Application::addWindow(std::shared_ptr<Window> window) {
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.push_back(std::move(window));
}

void Application::removeWindow(const std::shared_ptr<Window>& window) { std::erase(windows_, window); }

void Application::setStatusBarOrientation(int orientation) {
    if (orientation == orientation_) return;
    // Set before the post, so an observer that asks for the orientation gets the new one.
    orientation_ = orientation;
    notifications_.post(kDidChangeStatusBarOrientationNotification, Value(), this);
}

std::string Application::schemeOf(const std::string& url) {
    auto parsed = Url::parse(url);
    // The empty result is what canOpenURL() takes as not openable.
    if (!parsed || !parsed->scheme()) return {};
    return lower(*parsed->scheme());
}

void Application::registerURLHandler(const std::string& scheme, URLHandler handler, bool installed) {
    handlers_[lower(scheme)] = Handler{std::move(handler), installed};
}

void Application::setInstalled(const std::string& scheme, bool installed) {
    auto it = handlers_.find(lower(scheme));
    if (it != handlers_.end()) it->second.installed = installed;
}

void Application::setOwnSchemes(std::vector<std::string> schemes) {
    for (auto& s : schemes) s = lower(s);
    ownSchemes_ = std::move(schemes);
}

void Application::setOpenedURLHandler(URLHandler handler) { openedHandler_ = std::move(handler); }

void Application::setSystemOpener(URLHandler opener) { systemOpener_ = std::move(opener); }

bool Application::canOpenURL(const std::string& url) const {
    std::string scheme = schemeOf(url);
    if (scheme.empty()) return false;
    // True even with no system opener set; openURL() then records the address, runs nothing and
    // still returns true.
    if (scheme == "http" || scheme == "https") return true;
    if (std::find(ownSchemes_.begin(), ownSchemes_.end(), scheme) != ownSchemes_.end()) return true;
    auto it = handlers_.find(scheme);
    return it != handlers_.end() && it->second.installed;
}

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url)) {
        log_->warning("application: no app opens " + LogAddress::of(url) + "; nothing opened");
        return false;
    }
    opened_.push_back(url);
    log_->debug("application: opening " + LogAddress::of(url));
    std::string scheme = schemeOf(url);
    URLHandler target;
    if (scheme == "http" || scheme == "https") {
        target = systemOpener_;
        if (!target) log_->debug("application: " + LogAddress::of(url) + " recorded only: no system opener is set");
    } else if (std::find(ownSchemes_.begin(), ownSchemes_.end(), scheme) != ownSchemes_.end()) {
        // Reads openedHandler_ when the task runs, so a handler set after openURL() returns can
        // still receive the address.
        target = [this](const std::string& u) { deliverOpenedURL(u); };
    } else {
        // canOpenURL() has already found this scheme, so the lookup inserts nothing. The handler
        // itself may be empty, and then no task is posted.
        target = handlers_[scheme].handler;
    }
    if (target) {
        // Holds copies of target and url, so a system or registered handler replaced in the
        // meantime does not affect this opening. The guard turns the task into nothing once
        // lifetime_ has ended.
        runLoop_.post([this, alive = lifetime_.guard(), target, url] {
            if (!alive.alive()) return;
            // Named after the app or host handler that opens it, which the task's name does not tell.
            const StallMonitor::Entry timed(runLoop_, target.target_type(), "operator()");
            target(url);
        });
    }
    return true;
}

void Application::deliverOpenedURL(const std::string& url) {
    if (!openedHandler_) {
        log_->warning("application: opened with " + LogAddress::of(url) +
                      ", but the host set no opened-URL handler; the address is dropped");
        return;
    }
    log_->debug("application: opened with " + LogAddress::of(url));
    openedHandler_(url);
}

void Application::showAlert(std::shared_ptr<AlertView> alert) {
    // A null alert is ignored, and one already listed keeps its place instead of moving to the
    // end.
    if (alert && std::find(alerts_.begin(), alerts_.end(), alert) == alerts_.end()) alerts_.push_back(std::move(alert));
}

void Application::dismissAlert(const AlertView* alert) {
    std::erase_if(alerts_, [alert](const std::shared_ptr<AlertView>& shown) { return shown.get() == alert; });
}

}  // namespace tirel::platform
