/*
 * Shows progress as a fill covering a fraction of the bar, and fades the bar out some time after
 * an animated value reaches 1. Each new value raises generation_ and cancels the pending delay, so
 * a fade begun for an earlier value cannot empty the newer fill. The delayed callbacks also carry
 * a guard from lifetime_, because they may come due after the view is gone.
 */
#include <tirel/platform/uikit/WebViewProgressView.h>

#include <algorithm>
#include <cmath>

#include <tirel/platform/foundation/RunLoop.h>

namespace tirel::platform {

namespace {
const Color kFillColor{0.0, 0.48, 1.0, 1.0};
}  // namespace

WebViewProgressView::WebViewProgressView(Rect frame, PlatformBinding platform)
    : View(frame), platform_(std::move(platform)), fill_(View::create()) {
    setUserInteractionEnabled(false);
    fill_->setBackgroundColor(kFillColor);
    fill_->setUserInteractionEnabled(false);
    layoutFill();
    addSubview(fill_);
}

WebViewProgressView::~WebViewProgressView() { fadeOutDelay_.invalidate(); }

std::shared_ptr<WebViewProgressView> WebViewProgressView::create(Rect frame, PlatformBinding platform) {
    return std::make_shared<WebViewProgressView>(frame, std::move(platform));
}

void WebViewProgressView::setProgress(float progress, bool animated) {
    progress_ = progress;
    uint64_t generation = ++generation_;
    fadeOutDelay_.invalidate();
    // NaN shows an empty bar and 1.5 a full one, while progress_ keeps the value as given.
    shownFraction_ = std::isnan(progress) ? 0.0 : std::clamp(static_cast<double>(progress), 0.0, 1.0);

    // A duration of 0 also ends a width animation still running, so a return to 0 jumps instead of
    // shrinking.
    View::animate(platform_, animated && progress > 0 ? kBarAnimationDuration : 0, [this] { layoutFill(); });

    if (animated && progress >= 1) {
        fadeOutDelay_ =
            platform_.get().runLoop().after(kFadeOutDelay, [this, alive = lifetime_.guard(), generation] {
                if (alive.alive()) fadeOut(generation);
            });
    } else if (!animated) {
        View::animate(platform_, 0, [this] { setAlpha(1); });
    } else if (alpha() != 1) {
        // Only a fading or faded bar is brought back: restarting the fade-in at every value
        // of a quick series would slow it down each time.
        View::animate(platform_, kFadeAnimationDuration, [this] { setAlpha(1); });
    }
}

void WebViewProgressView::fadeOut(uint64_t generation) {
    View::animate(platform_, kFadeAnimationDuration, [this] { setAlpha(0); },
                  [this, alive = lifetime_.guard(), generation](bool) {
                      // A value set during the fade owns the fill now.
                      if (!alive.alive() || generation != generation_) return;
                      // Emptied only after the fade, so the fill keeps its width while it is still
                      // visible.
                      shownFraction_ = 0;
                      View::animate(platform_, 0, [this] { layoutFill(); });
                  });
}

void WebViewProgressView::boundsDidChange() {
    if (fill_) layoutFill();
}

void WebViewProgressView::layoutFill() {
    Rect bar = bounds();
    // A bar 320 wide at a fraction of 0.25 gets a fill 80 wide.
    fill_->setFrame(Rect(0, 0, bar.width() * shownFraction_, bar.height()));
}

}  // namespace tirel::platform
