#include <tirel/sdk/settings.h>

namespace tirel {

Settings& Settings::shared() {
    static auto* settings = new Settings();  // never destroyed, like the SDK's shared objects
    return *settings;
}

}  // namespace tirel
