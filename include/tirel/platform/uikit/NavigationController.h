#pragma once

#include <memory>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/uikit/ViewController.h>

namespace tirel::platform {

// A navigation stack: its children are the stack, bottom first; the top controller's view
// fills the navigation controller's view. The navigation bar is a flag only (nothing draws a
// bar). Run-loop thread only.
class TIREL_EXPORT NavigationController : public ViewController {
public:
    NavigationController() = default;
    // A stack holding `root` (nothing when root is empty).
    static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root);

    // The stack, bottom first.
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    // The controller on top, shown; nothing for an empty stack.
    std::shared_ptr<ViewController> topViewController() const;
    // Pushes on top and shows it; a controller already in the stack is not pushed again.
    void pushViewController(const std::shared_ptr<ViewController>& controller);

    // The navigation bar's flag (false for a new controller).
    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden) { navigationBarHidden_ = hidden; }

    void loadView() override;

private:
    bool navigationBarHidden_ = false;
};

}  // namespace tirel::platform
