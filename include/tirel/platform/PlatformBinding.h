#pragma once

#include <memory>
#include <utility>

#include <tirel/export.h>
#include <tirel/platform/Platform.h>

namespace tirel::platform {

// Which platform an object of the system works with: the one given at construction, or by
// default the one installed at the moment it asks (what the shared instances use, since they
// outlive any one platform a host or a test installs). Every object the system makes is given
// the binding of the object that made it, so that a manager or a facade made with a platform
// of its own reaches nothing else. A value type; copies share the given platform, which they
// keep alive; held() gives one that does not.
class TIREL_EXPORT PlatformBinding {
public:
    PlatformBinding() = default;
    // Bound to this platform, which it keeps alive.
    explicit PlatformBinding(std::shared_ptr<Platform> platform) : platform_(std::move(platform)) {}

    // The same binding without keeping its platform alive, for what that platform comes to
    // hold: controllers, views and alerts on its windows, web views, observers of its centre.
    // A strong copy there would keep the platform alive through its own windows. One that
    // follows the installed platform stays so.
    PlatformBinding held() const {
        PlatformBinding weak;
        weak.held_ = platform_ ? std::weak_ptr<Platform>(platform_) : held_;
        return weak;
    }

    // Whether it follows the installed platform (made without one).
    bool followsInstalled() const { return !platform_ && !isHeld(); }

    // The bound platform, or the installed one when none is bound. The reference is for the
    // statement at hand: work that comes back later keeps share() or asks stillOn(). A bound
    // platform that is gone (held() after its owner let it go) is a programming error of the
    // owner: the process stops with a message.
    Platform& get() const;

    // The platform it works with at this moment; nothing when it follows the installed one and
    // none is installed, or when a held platform is gone. Never stops the process.
    std::shared_ptr<Platform> share() const {
        if (platform_) return platform_;
        if (isHeld()) return held_.lock();
        return Platform::installedShared();
    }
    // Whether it still works with `earlier`, what share() gave when some work was queued: that
    // platform is still there and no other has been installed in its place. Work that comes
    // back later (a completion, a timer) asks this before it touches the platform.
    bool stillOn(const std::weak_ptr<Platform>& earlier) const {
        const auto then = earlier.lock();
        return then && then == share();
    }

private:
    // Whether it was bound to a platform through held(), also one that is gone.
    bool isHeld() const {
        const std::weak_ptr<Platform> none;
        return held_.owner_before(none) || none.owner_before(held_);
    }

    std::shared_ptr<Platform> platform_;
    std::weak_ptr<Platform> held_;
};

}  // namespace tirel::platform
