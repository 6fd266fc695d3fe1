/*
 * Keeps a spinner's animating flag and its visibility in step: while hidesWhenStopped_ is set,
 * starting shows the view and stopping hides it.
 */
#include <tirel/platform/uikit/ActivityIndicatorView.h>

namespace tirel::platform {

namespace {
Rect sizeFor(ActivityIndicatorView::Style style) {
    double side = style == ActivityIndicatorView::Style::whiteLarge ? 37 : 20;
    return Rect(0, 0, side, side);
}
}  // namespace

ActivityIndicatorView::ActivityIndicatorView(Style style) : View(sizeFor(style)), style_(style) { setHidden(true); }

std::shared_ptr<ActivityIndicatorView> ActivityIndicatorView::create(Style style) {
    return std::make_shared<ActivityIndicatorView>(style);
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    if (hidesWhenStopped_) setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // A stopped view follows the new setting at once, so passing false reveals it; an animating
    // one is left as it is.
    if (!animating_) setHidden(hides);
}

}  // namespace tirel::platform
