#include <tirel/platform/uikit/Button.h>

namespace tirel::platform {

std::shared_ptr<Button> Button::create(Rect frame) { return std::make_shared<Button>(frame); }

void Button::setBackgroundImage(std::optional<Image> image, State state) {
    (state == State::highlighted ? highlightedImage_ : normalImage_) = std::move(image);
}

std::optional<Image> Button::backgroundImage(State state) const {
    return state == State::highlighted ? highlightedImage_ : normalImage_;
}

std::optional<Image> Button::currentBackgroundImage() const {
    return highlighted_ && highlightedImage_ ? highlightedImage_ : normalImage_;
}

void Button::addTarget(Action action) {
    if (action) actions_.push_back(std::move(action));
}

bool Button::reachable() const {
    // Touches ignore views at an opacity below 0.01, as the platform's hit testing does.
    auto takesTouches = [](const View& v) { return !v.isHidden() && v.isUserInteractionEnabled() && v.alpha() >= 0.01; };
    if (!takesTouches(*this)) return false;
    for (auto view = superview(); view; view = view->superview()) {
        if (!takesTouches(*view)) return false;
    }
    return true;
}

void Button::sendActionsForTouchUpInside() {
    if (!reachable()) return;
    // A copy, and this button kept alive: an action may remove the button or add actions.
    auto keepAlive = weak_from_this().lock();
    auto actions = actions_;
    for (const auto& action : actions) action();
}

}  // namespace tirel::platform
