#pragma once

#include <memory>
#include <utility>

#include <tirel/export.h>
#include <tirel/platform/Platform.h>

namespace tirel::platform {

// Which platform an object of the system works with: the one given at construction, or by
// default the one installed at the moment it asks (what the shared instances use, since they
// outlive any one platform a host or a test installs). A value type; copies share the given
// platform, which they keep alive.
class TIREL_EXPORT PlatformBinding {
public:
    PlatformBinding() = default;
    // Bound to this platform, which it keeps alive.
    explicit PlatformBinding(std::shared_ptr<Platform> platform) : platform_(std::move(platform)) {}

    // The bound platform, or the installed one when none is bound.
    Platform& get() const { return platform_ ? *platform_ : Platform::current(); }

private:
    std::shared_ptr<Platform> platform_;
};

}  // namespace tirel::platform
