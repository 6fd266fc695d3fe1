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

    // The platform it works with at this moment; nothing when it follows the installed one and
    // none is installed. Never stops the process.
    std::shared_ptr<Platform> share() const { return platform_ ? platform_ : Platform::installedShared(); }
    // Whether it still works with `earlier`, what share() gave when some work was queued: that
    // platform is still there and no other has been installed in its place. Work that comes
    // back later (a completion, a timer) asks this before it touches the platform.
    bool stillOn(const std::weak_ptr<Platform>& earlier) const {
        const auto then = earlier.lock();
        return then && then == share();
    }

private:
    std::shared_ptr<Platform> platform_;
};

}  // namespace tirel::platform
