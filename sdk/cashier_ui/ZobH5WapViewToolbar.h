#pragma once

#include <functional>
#include <memory>

#include <tirel/platform/foundation/Lifetime.h>
#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/uikit/Geometry.h>
#include <tirel/platform/uikit/ImageView.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::platform {
class Platform;
}  // namespace tirel::platform

namespace tirel {

// The web cashier's bottom toolbar: the "bar" picture across its bounds, a close button on the
// left (20, 11, 22, 22) and a refresh button on the right (width - 42, 11, 22, 22), with the
// bundle pictures "shutdown"/"shutdown_click" and "refresh"/"refresh_click"; a missing picture
// leaves its element blank. A tap runs the matching callback when one is set. The toolbar owns
// its three subviews; the callbacks are copied in and owned too (the cashier gives callbacks
// that hold it weakly). Held by shared_ptr like every view; run-loop thread only.
class ZobH5WapViewToolbar : public platform::View {
public:
    using Block = std::function<void()>;

    // The pictures come from `host`'s bundle (or the SDK's own), at its screen's scale.
    ZobH5WapViewToolbar(platform::Rect frame, platform::Platform& host);
    static std::shared_ptr<ZobH5WapViewToolbar> create(platform::Rect frame, platform::Platform& host);

    // Stores both callbacks, close first.
    void setShutDown(Block shutDown, Block refresh);
    // The buttons' actions: run the matching callback if one is set.
    void shutDown();
    void refresh();

    // The background image view takes the bounds and the refresh button goes back to
    // (width - 42, 11, 22, 22); the close button stays where it is.
    void layoutSubviews() override;

    const Block& shutDownBlock() const { return shutDownBlock_; }
    void setShutDownBlock(Block block) { shutDownBlock_ = std::move(block); }
    const Block& refreshBlock() const { return refreshBlock_; }
    void setRefreshBlock(Block block) { refreshBlock_ = std::move(block); }
    const std::shared_ptr<platform::ImageView>& bgImageView() const { return bgImageView_; }
    const std::shared_ptr<platform::Button>& refreshButton() const { return refreshButton_; }
    const std::shared_ptr<platform::Button>& shutDownButton() const { return shutDownButton_; }

private:
    // A button's action runs the toolbar's method only while the toolbar exists: a caller may
    // keep a button longer than the toolbar.
    platform::Button::Action action(void (ZobH5WapViewToolbar::*method)());

    Block shutDownBlock_;
    Block refreshBlock_;
    std::shared_ptr<platform::ImageView> bgImageView_;
    std::shared_ptr<platform::Button> refreshButton_;
    std::shared_ptr<platform::Button> shutDownButton_;
    // The buttons' actions check a guard of it to know that this toolbar still exists.
    platform::Lifetime lifetime_;
};

}  // namespace tirel
