#pragma once

#include <memory>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/PlatformBinding.h>
#include <tirel/platform/uikit/Geometry.h>
#include <tirel/platform/uikit/Responder.h>

namespace tirel::platform {

class View;
class NavigationController;

// A view controller: a lazily built root view, child controllers, a modal chain, and the
// rotation and memory-warning hooks that subclasses override. Controllers are held by
// shared_ptr (create them with std::make_shared); a parent holds its children and a presenter
// the controller it presents, the other directions are weak. The root view holds its
// controller weakly and answers it as next responder. Run-loop thread only.
class TIREL_EXPORT ViewController : public Responder {
public:
    // Interface-orientation masks (bit 1 << orientation code).
    static constexpr int kMaskPortrait = 2;
    static constexpr int kMaskPortraitUpsideDown = 4;
    static constexpr int kMaskLandscapeRight = 8;
    static constexpr int kMaskLandscapeLeft = 16;
    static constexpr int kMaskAll = 30;
    static constexpr int kMaskAllButUpsideDown = 26;

    ViewController() = default;
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The platform whose screen and device the controller reads; by default the installed one.
    // Controllers the system makes are given their maker's, held (PlatformBinding::held()),
    // as the platform's windows hold them.
    const PlatformBinding& platform() const { return platform_; }
    void setPlatform(PlatformBinding platform) { platform_ = std::move(platform); }

    // The root view. The first request builds it: loadView(), then viewDidLoad().
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Replaces the root view (nothing unloads it; the next view() builds it again).
    void setView(std::shared_ptr<View> view);

    // Builds the root view; the default is a plain view with the main screen's bounds.
    virtual void loadView();
    // Runs once, right after loadView().
    virtual void viewDidLoad() {}

    // Child controllers, in the order added. A child that has another parent leaves it first;
    // a controller cannot be its own child or ancestor.
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // Nothing also while the parent is still being constructed (no shared_ptr owns it yet).
    std::shared_ptr<ViewController> parentViewController() const;
    // The nearest ancestor that is a navigation controller.
    std::shared_ptr<NavigationController> navigationController() const;

    // The modal chain, without animation. Presenting while already presenting, or a
    // controller that is already presented, changes nothing. The presented controller's view
    // goes on top of the presenter's window, with the window's bounds, when there is one.
    void presentViewController(const std::shared_ptr<ViewController>& controller);
    // On a presenter: dismisses what it presents (and everything that one presents). On a
    // presented controller that presents nothing: asks its presenter to dismiss it.
    void dismissViewController();
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }

    // Rotation and memory hooks. Defaults: autorotate; all orientations on a tablet, all but
    // upside down on a phone; the older per-orientation question is yes for portrait only.
    virtual bool shouldAutorotate() const { return true; }
    virtual int supportedInterfaceOrientations() const;
    virtual bool shouldAutorotateToInterfaceOrientation(int orientation) const { return orientation == 1; }
    virtual void willRotateToInterfaceOrientation(int /*orientation*/, double /*duration*/) {}
    // The interface turns to a screen of `size` (InterfaceRotation): the root view takes that
    // size, keeping its origin. The default also lets the children and the presented controller
    // whose views filled this view's old bounds (or its window's) fill the new ones, through
    // their own viewWillTransitionToSize; a controller that lays out views of its own does so
    // here, after calling the default. Nothing while the view is not loaded.
    virtual void viewWillTransitionToSize(Size size);
    virtual void didReceiveMemoryWarning() {}

    // The root view's superview; for a controller whose view is in none, its presenter.
    std::shared_ptr<Responder> nextResponder() const override;

protected:
    // Whether `controller` is one of this controller's children (also during construction).
    bool hasChild(const ViewController* controller) const { return controller && controller->parent_ == this; }
    // For containers: shows `shown`'s view, filling this controller's view, and takes the
    // views of the other children out of it. Loads nothing when this view is not loaded.
    void showOnlyChildView(const std::shared_ptr<ViewController>& shown);

private:
    static std::shared_ptr<ViewController> shared(const ViewController& controller);
    std::shared_ptr<ViewController> self() const { return shared(*this); }
    void linkView() const;

    PlatformBinding platform_;
    std::shared_ptr<View> view_;
    std::vector<std::shared_ptr<ViewController>> children_;
    // Not owning: the parent holds this controller and clears the pointer when it lets go of
    // it or is destroyed. Raw rather than weak so that constructors can add children.
    ViewController* parent_ = nullptr;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
};

}  // namespace tirel::platform
