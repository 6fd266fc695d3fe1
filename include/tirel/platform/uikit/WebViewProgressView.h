#pragma once

#include <cstdint>
#include <memory>

#include <tirel/export.h>
#include <tirel/platform/foundation/Lifetime.h>
#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

// A thin load-progress bar: its fill view covers, from the left, the fraction of the bar's
// width given by the progress (clamped to 0...1). Without animation the fill jumps to the new
// value and the bar is opaque. With animation, for a value above 0 the fill moves to it over
// 0.27 s (at 0 or below it jumps); at a value of 1 or more the bar fades out over 0.27 s after
// a delay of 0.1 s and the fill then returns to zero width; at a value below 1 the bar becomes
// fully opaque again over 0.27 s. A new value cancels a fade that has not finished yet.
// Held by shared_ptr like every view; run-loop thread only.
class TIREL_EXPORT WebViewProgressView : public View {
public:
    // The animations' times in seconds: the fill's move, the fade and the wait before it.
    static constexpr double kBarAnimationDuration = 0.27;
    static constexpr double kFadeAnimationDuration = 0.27;
    static constexpr double kFadeOutDelay = 0.1;

    // A bar with the given frame at progress 0.
    explicit WebViewProgressView(Rect frame = {}, PlatformBinding platform = {});
    ~WebViewProgressView() override;
    WebViewProgressView(const WebViewProgressView&) = delete;
    WebViewProgressView& operator=(const WebViewProgressView&) = delete;

    // The same, held by shared_ptr as every view. `platform` gives the run loop of the bar's
    // animations and fade (by default the installed platform's); a bar on a platform's window
    // is given it held.
    static std::shared_ptr<WebViewProgressView> create(Rect frame = {}, PlatformBinding platform = {});

    // The last value set.
    float progress() const { return progress_; }
    void setProgress(float progress, bool animated = false);

    // The fill: a subview of this bar, owned by it.
    const std::shared_ptr<View>& progressBarView() const { return fill_; }

protected:
    void boundsDidChange() override;

private:
    // Sets the fill's frame from shownFraction_ (animated when inside View::animate).
    void layoutFill();
    void fadeOut(uint64_t generation);

    float progress_ = 0;
    double shownFraction_ = 0;
    // Counts setProgress calls, so that a fade that ends after a newer value leaves it alone.
    uint64_t generation_ = 0;
    Timer fadeOutDelay_;
    PlatformBinding platform_;
    std::shared_ptr<View> fill_;
    // Delayed work checks a guard of it to know that this bar still exists.
    platform::Lifetime lifetime_;
};

}  // namespace tirel::platform
