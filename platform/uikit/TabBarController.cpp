/*
 * Replaces the tab children and keeps one tab's view inside the container's view. The selection is
 * checked against the children each time it is read, so a selected tab that has since left gives
 * way to the first tab.
 */
#include "platform/uikit/TabBarController.h"

#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

void TabBarController::setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers) {
    // A copy, because each removeFromParentViewController() erases from the very list that
    // childViewControllers() reads, which would break a loop over it.
    auto old = childViewControllers();
    for (const auto& child : old) {
        if (child->isViewLoaded()) child->view()->removeFromSuperview();
        child->removeFromParentViewController();
    }
    for (const auto& controller : controllers) addChildViewController(controller);
    selected_.reset();
    if (!viewControllers().empty()) setSelectedViewController(viewControllers().front());
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    auto selected = selected_.lock();
    if (hasChild(selected.get())) return selected;
    const auto& tabs = viewControllers();
    return tabs.empty() ? nullptr : tabs.front();
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller) {
    if (!hasChild(controller.get())) return;
    selected_ = controller;
    showOnlyChildView(controller);
}

void TabBarController::loadView() {
    ViewController::loadView();
    showOnlyChildView(selectedViewController());
}

}  // namespace tirel::platform
