#pragma once

#include <string>

#include <tirel/platform/uikit/Geometry.h>

namespace tirel::platform {

class Application;

// The device a desktop window stands for: its screen in points, portrait, and its scale in
// pixels per point. A plain value.
struct DeviceProfile {
    std::string name;
    Size screen;
    double scale = 2;

    // The phone the demo and the headless platform have: 320 x 568 points at scale 2.
    static DeviceProfile phone();
    // Gives the application's main screen this profile's bounds and scale.
    void applyTo(Application& application) const;
};

}  // namespace tirel::platform
