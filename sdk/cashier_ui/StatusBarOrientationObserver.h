#pragma once

#include <functional>
#include <memory>

#include <tirel/platform/PlatformBinding.h>
#include <tirel/platform/foundation/NotificationCenter.h>

namespace tirel {

// Observes the application's status-bar orientation change notification, from any sender, for
// as long as this object lives: the registration is made on the notification centre of the
// given platform at construction and removed from that same centre at destruction (when it still exists). The
// handler runs synchronously on the posting (run-loop) thread. Owned by the view or controller
// that reacts to orientation changes, whose lifetime bounds the handler's. Run-loop thread only.
class StatusBarOrientationObserver {
public:
    using Handler = std::function<void(const platform::Notification&)>;

    StatusBarOrientationObserver(const platform::PlatformBinding& platform, Handler handler);
    ~StatusBarOrientationObserver();
    StatusBarOrientationObserver(const StatusBarOrientationObserver&) = delete;
    StatusBarOrientationObserver& operator=(const StatusBarOrientationObserver&) = delete;

private:
    std::weak_ptr<platform::NotificationCenter> center_;
    platform::NotificationCenter::Token token_ = 0;
};

}  // namespace tirel
