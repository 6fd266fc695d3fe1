#pragma once

#include <memory>
#include <vector>

#include <tirel/platform/uikit/ViewController.h>

namespace tirel::platform {

// Tabs: its children are the tab controllers, in order; the selected one's view fills the
// tab-bar controller's view. Run-loop thread only.
class TabBarController : public ViewController {
public:
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    // Replaces the tabs and selects the first.
    void setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers);

    // Nothing when there are no tabs.
    std::shared_ptr<ViewController> selectedViewController() const;
    // Selects one of the tabs; a controller that is not a tab changes nothing.
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);

    void loadView() override;

private:
    std::weak_ptr<ViewController> selected_;
};

}  // namespace tirel::platform
