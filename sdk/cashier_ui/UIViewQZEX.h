#pragma once

namespace tirel {

// Puts the payment SDK's loading box up on the application's first window and takes it down.
// Each window gets at most one box (a ZobLoadView, centred on the window when made) and one
// mask (a clear view with the window's bounds at creation, lying between the game's views and
// the box so that it takes their touches). Both are attachments of the window: made on the
// first showLoading for it, held for the window's lifetime and reused. Calls are not counted:
// one dismissLoading takes the box down after any number of showLoading calls.
// Class functions without state of their own; run-loop thread only. Without a window they do
// nothing.
class UIViewQZEX {
public:
    // Adds the mask and then the box on top of everything in the first window, unless the box
    // is already up.
    static void showLoading();
    // Takes the box, then the mask, out of the first window; nothing when they are not in one.
    static void dismissLoading();
    // Whether the first window's loading box is up (in a superview).
    static bool isLoadingShown();
};

}  // namespace tirel
