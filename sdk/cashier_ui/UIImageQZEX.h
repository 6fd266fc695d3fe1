#pragma once

#include <optional>
#include <string>

#include <tirel/platform/uikit/Image.h>
#include <tirel/platform/uikit/Picture.h>

namespace tirel::platform {
class Platform;
}  // namespace tirel::platform

namespace tirel {

// The payment SDK's picture helpers. Class functions without state; run-loop thread only.
class UIImageQZEX {
public:
    static constexpr const char* kBundleName = "ZobrelSDK.bundle";

    // What the application's windows on the main screen show, drawn back to front with their
    // transforms onto a transparent canvas of the main screen's bounds size at the screen's
    // scale (1 when the platform reports none). Windows of another screen are left out.
    // Nothing when no canvas of that size can be made.
    static std::optional<platform::Image> screenshot(platform::Platform& platform);
    // The same, recorded: walking the windows happens now, making the pixels (most of the
    // work) when the Picture's image() is asked for, which may be on another thread.
    static std::optional<platform::Picture> recordScreenshot(platform::Platform& platform);
    // The main bundle's image "ZobrelSDK.bundle/NAME" through the platform's named-image
    // lookup (resolution variant and cache included), else the SDK's own picture of that name
    // (SdkResources); nothing when neither has one.
    static std::optional<platform::Image> imageFromBundleWithName(platform::Platform& platform,
                                                                  const std::string& name);
};

}  // namespace tirel
