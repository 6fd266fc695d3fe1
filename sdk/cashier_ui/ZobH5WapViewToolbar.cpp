/*
 * Builds the toolbar's three subviews once in the constructor; later layout passes only refit the
 * parts that depend on its size. A tap runs the closure made by action, which calls shutDown or
 * refresh, and these run the stored callback. Callbacks are read at the tap, so they can be set or
 * replaced after the buttons are made.
 */
#include "sdk/cashier_ui/ZobH5WapViewToolbar.h"

#include <utility>

#include "sdk/cashier_ui/UIImageQZEX.h"
#include <tirel/platform/uikit/Color.h>

namespace tirel {

using platform::Button;
using platform::Rect;

namespace {

constexpr double kButtonSide = 22;
constexpr double kButtonTop = 11;
constexpr double kCloseLeft = 20;
// Distance from the toolbar's right edge to the button's left side: at a width of 320 the button
// spans 278 to 300, leaving 20 free, the same margin as the close button has on the left.
constexpr double kRefreshFromRight = 42;

Rect refreshFrame(double toolbarWidth) {
    return Rect(toolbarWidth - kRefreshFromRight, kButtonTop, kButtonSide, kButtonSide);
}

std::shared_ptr<Button> makeButton(platform::Platform& host, Rect frame, const char* normal, const char* highlighted) {
    auto button = Button::create(frame);
    button->setBackgroundImage(UIImageQZEX::imageFromBundleWithName(host, normal), Button::State::normal);
    button->setBackgroundImage(UIImageQZEX::imageFromBundleWithName(host, highlighted), Button::State::highlighted);
    return button;
}

}  // namespace

ZobH5WapViewToolbar::ZobH5WapViewToolbar(Rect frame, platform::Platform& host) : View(frame) {
    setBackgroundColor(platform::Color::clear());

    bgImageView_ = platform::ImageView::create(bounds());
    bgImageView_->setImage(UIImageQZEX::imageFromBundleWithName(host, "bar"));
    // Added before the buttons so that the picture lies behind them.
    addSubview(bgImageView_);

    shutDownButton_ = makeButton(host, Rect(kCloseLeft, kButtonTop, kButtonSide, kButtonSide), "shutdown", "shutdown_click");
    shutDownButton_->addTarget(action(&ZobH5WapViewToolbar::shutDown));
    addSubview(shutDownButton_);

    refreshButton_ = makeButton(host, refreshFrame(bounds().width()), "refresh", "refresh_click");
    refreshButton_->addTarget(action(&ZobH5WapViewToolbar::refresh));
    addSubview(refreshButton_);
}

std::shared_ptr<ZobH5WapViewToolbar> ZobH5WapViewToolbar::create(Rect frame, platform::Platform& host) {
    return std::make_shared<ZobH5WapViewToolbar>(frame, host);
}

Button::Action ZobH5WapViewToolbar::action(void (ZobH5WapViewToolbar::*method)()) {
    // The guard is captured by value beside the raw pointer, so it can be asked first without
    // touching the toolbar; calling the method unasked would go through a dangling pointer once
    // the toolbar is gone.
    return [this, method, alive = lifetime_.guard()] {
        if (alive.alive()) (this->*method)();
    };
}

void ZobH5WapViewToolbar::setShutDown(Block shutDown, Block refresh) {
    shutDownBlock_ = std::move(shutDown);
    refreshBlock_ = std::move(refresh);
}

void ZobH5WapViewToolbar::shutDown() {
    // A copy: the callback may replace the toolbar's callbacks while it runs.
    if (Block block = shutDownBlock_) block();
}

void ZobH5WapViewToolbar::refresh() {
    if (Block block = refreshBlock_) block();
}

void ZobH5WapViewToolbar::layoutSubviews() {
    View::layoutSubviews();
    bgImageView_->setFrame(bounds());
    // Same helper as in the constructor, so both places agree on the button's position.
    refreshButton_->setFrame(refreshFrame(bounds().width()));
}

}  // namespace tirel
