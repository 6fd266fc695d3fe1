#include "sdk/cashier_ui/StatusBarOrientationObserver.h"

#include <utility>

#include <tirel/platform/Platform.h>
#include <tirel/platform/uikit/Application.h>

namespace tirel {

StatusBarOrientationObserver::StatusBarOrientationObserver(const platform::PlatformBinding& platform,
                                                           Handler handler) {
    // Held weakly: tests install a new platform between cases, and a view of an earlier case
    // must not reach into the centre of a later one when it goes away.
    const auto host = platform.share();
    if (!host) return;
    auto center = host->services().notificationCenter;
    if (!center) return;
    token_ = center->addObserver(this, platform::Application::kDidChangeStatusBarOrientationNotification, nullptr,
                                 std::move(handler));
    center_ = center;
}

StatusBarOrientationObserver::~StatusBarOrientationObserver() {
    if (auto center = center_.lock()) center->removeObserver(token_);
}

}  // namespace tirel
