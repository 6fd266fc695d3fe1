#pragma once

#include "sdk/cashier_ui/ZobAutoRotateView.h"
#include <tirel/platform/uikit/Geometry.h>

namespace tirel {

// The small loading box the payment SDK shows over the game while it waits for the gateway:
// a black, 0.8-opaque 93 x 34 box with rounded, clipping corners, a white spinner and the
// label "加载中". It follows the interface orientation like every ZobAutoRotateView. Its
// content is built on its first layout pass. Usually made and owned through UIViewQZEX;
// held by shared_ptr like every view; run-loop thread only.
class ZobLoadView : public ZobAutoRotateView {
public:
    static constexpr const char* kText = "加载中";

    // Base initialisation, then setup().
    ZobLoadView();
    explicit ZobLoadView(platform::Rect frame);
    // A box on `platform`'s screen (see ZobAutoRotateView).
    explicit ZobLoadView(platform::PlatformBinding platform);

    // Gives the box its bounds (0, 0, 93, 34; the centre stays), black background, opacity
    // 0.8, corner radius 4 and clipping. May run more than once.
    void setup();

    // Base layout (which applies the orientation); on the first pass it also adds a white,
    // spinning activity indicator centred at (20, 17) and then the label.
    void layoutSubviews() override;

private:
    bool contentBuilt_ = false;
};

}  // namespace tirel
