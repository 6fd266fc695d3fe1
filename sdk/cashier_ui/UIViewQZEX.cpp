/*
 * Shows and hides a loading box by keeping the box and its mask as attachments of the window, with
 * the box's superview as the only record of whether it is up. Showing, dismissing and asking each
 * look up the first window again, so they act on whichever window is first at that moment. The
 * callback made by signal leads into the same two calls.
 */
#include "sdk/cashier_ui/UIViewQZEX.h"

#include <memory>

#include "sdk/cashier_ui/UIViewControllerQZEX.h"
#include "sdk/cashier_ui/ZobLoadView.h"
#include <tirel/platform/uikit/Color.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/Window.h>

namespace tirel {

namespace {

// Attachment keys on the window; the values are only ever stored with these types.
constexpr const char* kLoadingBoxKey = "tirel.cashier_ui.loadingBox";
constexpr const char* kLoadingMaskKey = "tirel.cashier_ui.loadingMask";

std::shared_ptr<ZobLoadView> loadingBox(const platform::Window& window) {
    return window.attachmentAs<ZobLoadView>(kLoadingBoxKey);
}

std::shared_ptr<platform::View> loadingMask(const platform::Window& window) {
    return window.attachmentAs<platform::View>(kLoadingMaskKey);
}

}  // namespace

void UIViewQZEX::showLoading(platform::Platform& platform) {
    const auto window = UIViewControllerQZEX::qzCurrentWindow(platform);
    if (!window) return;
    auto box = loadingBox(*window);
    auto mask = loadingMask(*window);
    if (box && box->superview()) return;  // already up
    // Box and mask are tested apart, and a box left from an earlier showing keeps the centre it
    // was given when it was made.
    if (!box) {
        box = std::make_shared<ZobLoadView>(window->platform());
        box->setCenter(window->center());
        window->setAttachment(kLoadingBoxKey, box);
    }
    if (!mask) {
        mask = platform::View::create(window->bounds());
        mask->setBackgroundColor(platform::Color::clear());
        window->setAttachment(kLoadingMaskKey, mask);
    }
    // Adding a subview again brings it to the front, so the box always ends above the mask.
    window->addSubview(mask);
    window->addSubview(box);
}

void UIViewQZEX::dismissLoading(platform::Platform& platform) {
    const auto window = UIViewControllerQZEX::qzCurrentWindow(platform);
    if (!window) return;
    // Only the superview link is cut; the attachments stay, so the next showLoading finds both
    // views and just adds them again.
    if (auto box = loadingBox(*window); box && box->superview()) box->removeFromSuperview();
    if (auto mask = loadingMask(*window); mask && mask->superview()) mask->removeFromSuperview();
}

bool UIViewQZEX::isLoadingShown(platform::Platform& platform) {
    const auto window = UIViewControllerQZEX::qzCurrentWindow(platform);
    if (!window) return false;
    const auto box = loadingBox(*window);
    return box && box->superview() != nullptr;
}

std::function<void(bool shown)> UIViewQZEX::signal(const platform::PlatformBinding& platform) {
    return [platform = platform.held()](bool shown) {
        // Looked up at each call, not once when the callback is made; the local pointer then keeps
        // the platform alive until the box has been handled.
        const auto host = platform.share();
        if (!host) return;
        if (shown) {
            showLoading(*host);
        } else {
            dismissLoading(*host);
        }
    };
}

}  // namespace tirel
