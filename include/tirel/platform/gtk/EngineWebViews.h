#pragma once

#include "platform/gtk/NativeWebViews.h"

namespace tirel::platform {

// The widgets of the platform's engine web views (WebKitWebView): each one taken out of the
// offscreen window it paints in until a host window shows it; other web views have none.
class EngineWebViews {
public:
    static NativeWebViews widgets();
};

}  // namespace tirel::platform
