/*
 * Shows one child controller's view at a time, that of the last in the stack. Pushing and loading
 * the view both end in showOnlyChildView.
 */
#include <tirel/platform/uikit/NavigationController.h>

#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
    auto navigation = std::make_shared<NavigationController>();
    navigation->pushViewController(root);
    return navigation;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    const auto& stack = viewControllers();
    return stack.empty() ? nullptr : stack.back();
}

// Ignores null and a controller that is already a child; the second check shows the view only if
// the add took effect.
void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller) {
    if (!controller || hasChild(controller.get())) return;
    addChildViewController(controller);
    if (hasChild(controller.get())) showOnlyChildView(controller);
}

void NavigationController::loadView() {
    ViewController::loadView();
    showOnlyChildView(topViewController());
}

}  // namespace tirel::platform
