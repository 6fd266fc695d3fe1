#pragma once

#include <functional>

#include <tirel/platform/PlatformBinding.h>

namespace tirel {

// Puts the payment SDK's loading box up on the application's first window and takes it down.
// Each window gets at most one box (a ZobLoadView, centred on the window when made) and one
// mask (a clear view with the window's bounds at creation, lying between the game's views and
// the box so that it takes their touches). Both are attachments of the window: made on the
// first showLoading for it, held for the window's lifetime and reused. Calls are not counted:
// one dismissLoading takes the box down after any number of showLoading calls.
// Class functions without state of their own, on the windows of the platform they are given;
// run-loop thread only. Without a window they do nothing.
class UIViewQZEX {
public:
    // Adds the mask and then the box on top of everything in the first window, unless the box
    // is already up.
    static void showLoading(platform::Platform& platform);
    // Takes the box, then the mask, out of the first window; nothing when they are not in one.
    static void dismissLoading(platform::Platform& platform);
    // Whether the first window's loading box is up (in a superview).
    static bool isLoadingShown(platform::Platform& platform);
    // The loading box of `platform` as one call: true puts it up, false takes it down. It holds
    // the platform weakly (the box lives on that platform's window) and does nothing once the
    // platform is gone. What the gateway client is given to signal its requests.
    static std::function<void(bool shown)> signal(const platform::PlatformBinding& platform);
};

}  // namespace tirel
