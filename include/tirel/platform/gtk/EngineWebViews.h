#pragma once

#include <tirel/export.h>
#include <tirel/platform/gtk/NativeWebViews.h>

namespace tirel::platform {

// The widgets of the platform's engine web views (WebKitWebView): each one taken out of the
// offscreen window it paints in until a host window shows it; other web views have none.
class TIREL_EXPORT EngineWebViews {
public:
    // The seam for DesktopWindow::Options::webViews.
    static NativeWebViews widgets();
};

}  // namespace tirel::platform
