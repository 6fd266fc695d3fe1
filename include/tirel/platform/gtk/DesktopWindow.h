#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/gtk/DeviceProfile.h>
#include <tirel/platform/gtk/NativeWebViews.h>
#include <tirel/platform/gtk/TouchDispatcher.h>
#include <tirel/platform/gtk/WebViewPlacer.h>
#include <tirel/platform/uikit/Geometry.h>
#include <tirel/platform/uikit/Image.h>

namespace tirel::platform {

class Application;
class View;

// A desktop window that shows the application's screen and takes its input: a GTK window whose
// stage is the device's screen in points (the main screen's size as it is now, portrait or
// landscape), with a log panel of the last lines under it. The screen is seen in its drawing
// order, pages included: the widget of every web view stands at its view's box
// (WebViewPlacer), the cairo renderer draws what lies below the first page on the stage's
// bottom canvas and what lies above each page on a transparent canvas stacked right above that
// page's widget (StageSlices), so that an alert, the web cashier or its toolbar is seen over
// the page it covers and takes the clicks there. About sixty times a second (twenty once
// nothing has changed for a second, until a change or input) it looks whether anything drawn
// changed (SceneFingerprint) and only then draws again; the pages draw themselves. A click on a canvas goes to the touch dispatcher (hit testing, buttons, the
// alert's buttons); keys and clicks on a page go to the page. F2 turns the device between
// portrait and landscape (InterfaceRotation: the screen, the windows and the status bar's
// orientation, with its notification), and the window follows the screen's size. Ctrl+Q,
// and Escape while no page is on the stage, close the window as its close button does.
// Addresses the application hands to the system (http and https: no in-process app takes
// them) are shown in the log and never opened.
//
// The display must have been opened (openDisplay) and the run loop must be driven from GLib's
// main context (GlibRunLoopDriver). Holds the application by reference: it must outlive the
// window. Run-loop thread only.
class TIREL_EXPORT DesktopWindow {
public:
    // The device the window stands for, its title and the seam to the web views' widgets.
    struct Options {
        DeviceProfile profile = DeviceProfile::phone();  // the screen's size and scale
        std::string title = "Tirel";                    // the window's title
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

    // Puts the window on the display.
    void show();
    // Whether the person closed the window (its close button, Ctrl+Q, Escape on the game screen).
    bool isClosed() const;

    // Adds a line to the log panel (one line each, the newest at the bottom and in view; the
    // oldest go beyond a few hundred).
    void showLog(const std::string& text);
    // The newest line; empty while there is none.
    std::string logText() const;
    std::vector<std::string> logLines() const;

    // Portrait (1) becomes landscape (3) and anything else portrait.
    void turnDevice();

    // Places and stacks the web views and canvases and draws the stage now, changed or not
    // (the window also does so on its own when something changed).
    void refresh();
    // The stage's size on the display: the screen's, whatever its web views stick out.
    Size stageSize() const;
    // The whole window's size: the stage's width, whatever the log's lines are.
    Size windowSize() const;
    // How many times GTK has drawn the stage's bottom canvas, and how many times the window
    // looked for a change of the screen (twenty to sixty a second).
    long framesDrawn() const;
    long framesChecked() const;

    // What the screen shows, drawn by the renderer alone (no web view's widget), at scale 1.
    std::optional<Image> rendering();
    // What the display shows of the stage (web views' widgets included), at scale 1; nothing
    // while the window is not on the display.
    std::optional<Image> picture() const;
    // Where a point of the stage is on the display (root window coordinates); nothing while
    // the window is not on the display.
    std::optional<Point> displayPoint(Point stagePoint) const;

    // What the screen shows, back to front: the application's windows, then the alert's layer.
    std::vector<std::shared_ptr<View>> screenLayers();
    // The web views whose widgets are on the stage now, in drawing order, with their boxes.
    const std::vector<WebViewPlacer::Placed>& placedWebViews() const;

    // The touches of the stage: what a point lands on, and presses and releases as the pointer's.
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
