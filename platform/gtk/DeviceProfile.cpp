/*
 * Puts a profile's screen size and scale on an application's main screen, whose bounds then start
 * at the origin.
 */
#include <tirel/platform/gtk/DeviceProfile.h>

#include <tirel/platform/uikit/Application.h>

namespace tirel::platform {

DeviceProfile DeviceProfile::phone() { return {"phone", {320, 568}, 2}; }

void DeviceProfile::applyTo(Application& application) const {
    application.mainScreen().setBounds({0, 0, screen.width, screen.height});
    application.mainScreen().setScale(scale);
}

}  // namespace tirel::platform
