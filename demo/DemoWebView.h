#pragma once

#include <memory>

#include <tirel/platform/headless/HeadlessWebView.h>

namespace tirel::platform {
class Label;
}  // namespace tirel::platform

namespace tirel::demo {

// The game's web view: the platform's headless web view, which loads pages but draws none,
// with a white page and a caption that stands in for the document in pictures of the screen:
// the document's title, its address without query and fragment (which carry signed lists),
// and the message of the SDK's result script once a pay page has shown one. The platform's
// web-view factory makes one for every SDK page and web cashier. Run-loop thread only.
class DemoWebView : public platform::HeadlessWebView {
public:
    DemoWebView();

    static std::shared_ptr<DemoWebView> create();

    // Brings the caption up to date with the document on show.
    void showDocument();

    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> address_;
    std::shared_ptr<platform::Label> result_;
};

}  // namespace tirel::demo
