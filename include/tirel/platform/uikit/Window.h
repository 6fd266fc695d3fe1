#pragma once

#include <memory>

#include <tirel/export.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

class Screen;
class ViewController;

// A window: the top of a view tree. It holds its root view controller (strongly) and shows
// that controller's view as a subview filling the window. Its screen is held weakly; a window
// without a screen is on the main screen. Windows are not hidden when created.
// Run-loop thread only; held by shared_ptr like every view.
class TIREL_EXPORT Window : public View {
public:
    // A window with this frame; use create().
    explicit Window(Rect frame);

    // A new window with this frame.
    static std::shared_ptr<Window> create(Rect frame);
    // A window of the installed platform with its main screen's bounds.
    static std::shared_ptr<Window> create();
    // A window of `platform` (held: its application holds the window once shown) with that
    // platform's main screen's bounds.
    static std::shared_ptr<Window> create(const PlatformBinding& platform);

    // The platform whose application lists the window once shown; by default the installed one.
    const PlatformBinding& platform() const { return platform_; }
    void setPlatform(PlatformBinding platform) { platform_ = std::move(platform); }

    // The controller whose view fills the window.
    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
    // Replaces the root controller: the old one's view leaves the window, the new one's view
    // (loaded now if needed) is added with the window's bounds as its frame.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Nothing means the main screen (also when the screen given has gone away).
    std::shared_ptr<Screen> screen() const { return screen_.lock(); }
    void setScreen(std::weak_ptr<Screen> screen) { screen_ = std::move(screen); }

    // Shows the window and adds it to the application's window list (once).
    void makeKeyAndVisible();

private:
    PlatformBinding platform_;
    std::shared_ptr<ViewController> rootViewController_;
    std::weak_ptr<Screen> screen_;
};

}  // namespace tirel::platform
