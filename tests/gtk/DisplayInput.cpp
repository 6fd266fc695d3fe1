#include "tests/gtk/DisplayInput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>
#include <utility>

#include <tirel/platform/gtk/DesktopWindow.h>

namespace tirel::testing {

namespace {

Display* xDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return gdk_x11_display_get_xdisplay(display);
}

void fakeKey(Display* dpy, KeySym sym, bool shift, bool control = false) {
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    const KeyCode shiftCode = XKeysymToKeycode(dpy, XK_Shift_L);
    const KeyCode controlCode = XKeysymToKeycode(dpy, XK_Control_L);
    if (control) XTestFakeKeyEvent(dpy, controlCode, True, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy, shiftCode, False, CurrentTime);
    if (control) XTestFakeKeyEvent(dpy, controlCode, False, CurrentTime);
    XFlush(dpy);
}

void moveTo(Display* dpy, platform::Point at) {
    XTestFakeMotionEvent(dpy, -1, static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)),
                         CurrentTime);
}

// Lets the window take what the X server made of the input so far: after the round trip the
// events are queued for GDK, which dispatches them now.
void takeEvents(Display* dpy) {
    XSync(dpy, False);
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

// Moves the pointer over the top left corner of the window's stage.
void pointTo(platform::DesktopWindow& window) {
    Display* dpy = xDisplay();
    const auto corner = window.displayPoint({1, 1});
    if (!dpy || !corner) return;
    moveTo(dpy, *corner);
    XFlush(dpy);
}

}  // namespace

bool DisplayInput::available(std::string& why) {
    Display* dpy = xDisplay();
    if (!dpy) {
        why = "the display is not an X display";
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
        why = "the X display has no XTest extension";
        return false;
    }
    return true;
}

bool DisplayInput::pumpUntil(const std::function<bool()>& done, double seconds) {
    bool expired = false;
    const guint timer = g_timeout_add(static_cast<guint>(std::ceil(seconds * 1000)), [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &expired);
    bool held = false;
    while (!(held = done()) && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(timer);
    return held;
}

bool DisplayInput::showAndWait(platform::DesktopWindow& window) {
    window.show();
    const long before = window.framesDrawn();
    return pumpUntil([&] { return window.framesDrawn() > before && window.displayPoint({0, 0}).has_value(); });
}

void DisplayInput::clickAt(platform::DesktopWindow& window, platform::Point stagePoint) {
    Display* dpy = xDisplay();
    const auto at = window.displayPoint(stagePoint);
    if (!dpy || !at) return;
    moveTo(dpy, *at);
    // The pointer arrives before it presses, as a hand's does: the window (and a page under the
    // pointer) takes the crossing and the motion first.
    takeEvents(dpy);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
}

bool DisplayInput::click(platform::DesktopWindow& window, platform::Point stagePoint) {
    const long before = window.touchesEnded();
    clickAt(window, stagePoint);
    return pumpUntil([&] { return window.touchesEnded() > before; });
}

void DisplayInput::key(platform::DesktopWindow& window, const std::string& keysymName) {
    pointTo(window);
    Display* dpy = xDisplay();
    const KeySym sym = XStringToKeysym(keysymName.c_str());
    if (!dpy || sym == NoSymbol) return;
    fakeKey(dpy, sym, false);
    takeEvents(dpy);
}

void DisplayInput::controlKey(platform::DesktopWindow& window, const std::string& keysymName) {
    pointTo(window);
    Display* dpy = xDisplay();
    const KeySym sym = XStringToKeysym(keysymName.c_str());
    if (!dpy || sym == NoSymbol) return;
    fakeKey(dpy, sym, false, true);
    takeEvents(dpy);
}

void DisplayInput::type(platform::DesktopWindow& window, const std::string& text) {
    pointTo(window);
    Display* dpy = xDisplay();
    if (!dpy) return;
    for (const char c : text) {
        // Key symbols are named after the character for letters and digits; punctuation by name.
        static const std::pair<char, KeySym> kPunctuation[] = {
            {'-', XK_minus}, {'_', XK_underscore}, {'.', XK_period}, {'@', XK_at}, {' ', XK_space}, {'!', XK_exclam}};
        KeySym sym = XStringToKeysym(std::string(1, c).c_str());
        for (const auto& [character, symbol] : kPunctuation)
            if (c == character) sym = symbol;
        if (sym == NoSymbol) continue;
        // Shift when the key's unshifted symbol is another one (capitals, "_", "@").
        const KeyCode code = XKeysymToKeycode(dpy, sym);
        fakeKey(dpy, sym, code != 0 && XkbKeycodeToKeysym(dpy, code, 0, 0) != sym);
        // One key at a time, as a person types: the window takes each before the next comes.
        takeEvents(dpy);
    }
}

}  // namespace tirel::testing
