#pragma once

#include <string>

#include <tirel/export.h>
#include <tirel/platform/uikit/Geometry.h>

namespace tirel::platform {

class Application;

// The device a desktop window stands for: its screen in points, portrait, and its scale in
// pixels per point. A plain value.
struct TIREL_EXPORT DeviceProfile {
    std::string name;  // what the profile is called, for the log
    Size screen;       // the screen in points, portrait
    double scale = 2;  // pixels per point

    // The phone the demo and the headless platform have: 320 x 568 points at scale 2.
    static DeviceProfile phone();
    // Gives the application's main screen this profile's bounds and scale.
    void applyTo(Application& application) const;
};

}  // namespace tirel::platform
