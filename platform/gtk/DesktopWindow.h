#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/DeviceProfile.h"
#include "platform/gtk/NativeWebViews.h"
#include "platform/gtk/TouchDispatcher.h"
#include "platform/gtk/WebViewPlacer.h"
#include <tirel/platform/uikit/Geometry.h>
#include "platform/uikit/Image.h"

namespace tirel::platform {

class Application;

// A desktop window that shows the application's screen and takes its input: a GTK window whose
// stage is the device's screen in points, drawing the application's windows and its alert with
// the cairo renderer about sixty times a second, with the widget of every web view placed at
// its view's box (WebViewPlacer), and a log line under the stage. A click on the stage goes to
// the touch dispatcher (hit testing, buttons, the alert's buttons); keys and clicks on a web
// view's widget go to its page. F2 turns the device between portrait and landscape (the status
// bar's orientation, with its notification). Addresses the application hands to the system
// (http and https: no in-process app takes them) are shown in the log line and never opened.
//
// The display must have been opened (openDisplay) and the run loop must be driven from GLib's
// main context (GlibRunLoopDriver). Holds the application by reference: it must outlive the
// window. Run-loop thread only.
class DesktopWindow {
public:
    struct Options {
        DeviceProfile profile = DeviceProfile::phone();
        std::string title = "Tirel";
        NativeWebViews webViews;  // nullptr: web views are drawn as views
    };

    // Connects to the display (DISPLAY) once per process. False, with the reason in `why`,
    // when there is none to be had.
    static bool openDisplay(std::string& why);

    // Gives the application's main screen the profile's size and takes over its system opener.
    DesktopWindow(Application& application, Options options);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    void show();
    // Whether the person closed the window.
    bool isClosed() const;

    // The log line under the stage.
    void showLog(const std::string& text);
    std::string logText() const;

    // Portrait (1) becomes landscape (3) and anything else portrait.
    void turnDevice();

    // Draws the stage and places the web views now (the window also does so on its own).
    void refresh();
    // The stage's size on the display: the screen's, whatever its web views stick out.
    Size stageSize() const;
    // How many times the stage has been drawn on the display.
    long framesDrawn() const;

    // What the screen shows, drawn by the renderer alone (no web view's widget), at scale 1.
    std::optional<Image> rendering();
    // What the display shows of the stage (web views' widgets included), at scale 1; nothing
    // while the window is not on the display.
    std::optional<Image> picture() const;
    // Where a point of the stage is on the display (root window coordinates); nothing while
    // the window is not on the display.
    std::optional<Point> displayPoint(Point stagePoint) const;

    // The web views whose widgets are on the stage now, with their boxes.
    const std::vector<WebViewPlacer::Placed>& placedWebViews() const;

    TouchDispatcher& touches();
    // The last touch that ended on the stage, and how many have ended.
    const TouchDispatcher::Outcome& lastTouch() const;
    long touchesEnded() const;

    // GTK's objects and handlers, kept out of this header.
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tirel::platform
