#pragma once

#include <functional>
#include <string>

#include <tirel/platform/uikit/Geometry.h>

namespace tirel::platform {
class DesktopWindow;
}

namespace tirel::testing {

// Input as a person makes it, injected into the X display with the XTest extension, so that
// it reaches the window the way real events do (through the X server and GDK), and GLib's
// main context iterated until the window has dealt with it. Test thread only.
class DisplayInput {
public:
    // Whether the X display has the XTest extension; false with the reason in `why`.
    static bool available(std::string& why);

    // Iterates the default main context until `done()` holds or `seconds` of real time pass.
    static bool pumpUntil(const std::function<bool()>& done, double seconds = 5);
    // Shows the window and waits until it has been drawn on the display.
    static bool showAndWait(platform::DesktopWindow& window);

    // Moves the pointer to a point of the window's stage and clicks (press and release) there;
    // waits until the window has taken the release. False when it never did.
    static bool click(platform::DesktopWindow& window, platform::Point stagePoint);
    // Moves the pointer to the stage point and clicks without waiting for the stage (a widget
    // on the stage, a web view's page, takes it).
    static void clickAt(platform::DesktopWindow& window, platform::Point stagePoint);
    // Presses and releases the key of an X key symbol name ("F2", "a", "Return") in the
    // window, which has taken it on return (a page's engine may act on it later). Without a
    // window manager the keyboard goes to the window under the pointer, so the pointer is
    // moved over the window's stage first (a move is no touch).
    static void key(platform::DesktopWindow& window, const std::string& keysymName);
    // The same with the Control key held down ("q" for Ctrl+Q).
    static void controlKey(platform::DesktopWindow& window, const std::string& keysymName);
    // Types ASCII text into the window, one key at a time (capitals with Shift).
    static void type(platform::DesktopWindow& window, const std::string& text);
};

}  // namespace tirel::testing
