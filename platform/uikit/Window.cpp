/*
 * Creates windows and keeps the root controller's view filling the window when it is set.
 * Replacing the root takes the old view out before the new one is loaded, sized and added.
 */
#include <tirel/platform/uikit/Window.h>

#include <tirel/platform/Platform.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/ViewController.h>

namespace tirel::platform {

Window::Window(Rect frame) : View(frame) {}

std::shared_ptr<Window> Window::create(Rect frame) { return std::make_shared<Window>(frame); }

std::shared_ptr<Window> Window::create() { return create(PlatformBinding()); }

std::shared_ptr<Window> Window::create(const PlatformBinding& platform) {
    auto window = create(platform.get().application().mainScreen().bounds());
    window->setPlatform(platform.held());
    return window;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == rootViewController_) return;
    if (rootViewController_ && rootViewController_->isViewLoaded()) {
        auto old = rootViewController_->view();
        // The old view may already sit under another parent, and then it stays there.
        if (old->superview().get() == this) old->removeFromSuperview();
    }
    rootViewController_ = std::move(controller);
    if (rootViewController_) {
        auto view = rootViewController_->view();
        view->setFrame(bounds());
        addSubview(view);
    }
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    // A window that no shared_ptr owns is unhidden but not handed to the application, because
    // there is no owning pointer to pass on.
    if (auto self = std::static_pointer_cast<Window>(weak_from_this().lock())) {
        platform_.get().application().addWindow(std::move(self));
    }
}

}  // namespace tirel::platform
