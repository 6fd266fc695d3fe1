/*
 * Gives a small box its fixed size and look on construction, since every constructor ends in
 * setup(), and leaves its spinner and label to the first layout pass. Later passes run the base
 * layout alone.
 */
#include "sdk/cashier_ui/ZobLoadView.h"

#include <tirel/platform/uikit/ActivityIndicatorView.h>
#include <tirel/platform/uikit/Color.h>
#include <tirel/platform/uikit/Label.h>

namespace tirel {

using platform::Color;
using platform::Rect;

ZobLoadView::ZobLoadView() { setup(); }

ZobLoadView::ZobLoadView(Rect frame) : ZobAutoRotateView(frame) { setup(); }

ZobLoadView::ZobLoadView(platform::PlatformBinding platform) : ZobAutoRotateView(std::move(platform)) { setup(); }

void ZobLoadView::setup() {
    setBounds(Rect(0, 0, 93, 34));
    setBackgroundColor(Color::black());
    setAlpha(0.8);
    setClipsToBounds(true);
    setCornerRadius(4);
}

void ZobLoadView::layoutSubviews() {
    ZobAutoRotateView::layoutSubviews();
    if (contentBuilt_) return;
    // Set before the first addSubview(), so a layout pass that arrives while the content is being
    // added cannot build it twice.
    contentBuilt_ = true;

    auto spinner = platform::ActivityIndicatorView::create(platform::ActivityIndicatorView::Style::white);
    // 17 is half the box's height of 34.
    spinner->setCenter({20, 17});
    addSubview(spinner);
    spinner->startAnimating();

    auto label = platform::Label::create(Rect(35, 5, 55, 25));
    label->setBackgroundColor(Color::clear());
    label->setTextColor(Color::white());
    label->setTextAlignment(platform::Label::Alignment::left);
    label->setFontSize(16);
    label->setText(kText);
    addSubview(label);
}

}  // namespace tirel
