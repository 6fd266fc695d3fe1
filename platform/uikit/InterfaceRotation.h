#pragma once

#include <tirel/export.h>

namespace tirel::platform {

class Application;

// Turns the application's interface to another orientation, as the system does when the
// device turns (from system version 8 on, where the screen's coordinates follow the
// interface): the main screen's bounds become landscape-shaped (the longer side across) for
// the landscape codes 3 and 4 and portrait-shaped for 1 and 2; every window that filled the
// screen fills it again, and its root controller hears of the new size
// (ViewController::viewWillTransitionToSize); then the status bar's orientation changes, which
// posts the orientation notification, so that what observes it (the web cashier, the loading
// box) finds the new bounds already in place. Static functions; run-loop thread only.
// Exported for the desktop window, which turns the screen on F2.
class TIREL_EXPORT InterfaceRotation {
public:
    // Nothing for the orientation already in place or a code outside 1...4.
    static void turn(Application& application, int orientation);
};

}  // namespace tirel::platform
