/*
 * Keeps a tree of child controllers and a chain of presented ones, and puts their views where
 * those relations say. A view is made on the first call to view(), so code that must not force
 * loading tests for a loaded view first. Parents own their children through shared_ptr while
 * parent_ is a raw pointer back, so each path that separates the two has to clear it.
 */
#include <tirel/platform/uikit/ViewController.h>

#include <algorithm>
#include <utility>

#include <tirel/platform/Platform.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/platform/uikit/NavigationController.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/Window.h>

namespace tirel::platform {

// Children can outlive this controller when others hold them, and their raw parent_ would then
// dangle.
ViewController::~ViewController() {
    for (const auto& child : children_) {
        if (child->parent_ == this) child->parent_ = nullptr;
    }
}

// Gives an empty pointer while no shared_ptr owns the controller, as in its constructor or
// destructor.
std::shared_ptr<ViewController> ViewController::shared(const ViewController& controller) {
    return std::const_pointer_cast<ViewController>(
        std::static_pointer_cast<const ViewController>(controller.weak_from_this().lock()));
}

std::shared_ptr<ViewController> ViewController::parentViewController() const {
    return parent_ ? shared(*parent_) : nullptr;
}

void ViewController::linkView() const {
    // A view set before the controller was owned by a shared_ptr (in a constructor) could not
    // be linked then; link it at the next request.
    if (view_ && view_->owningController().get() != this) view_->setOwningController(self());
}

std::shared_ptr<View> ViewController::view() {
    if (!view_) {
        // An override of loadView() supplies its view through setView(). Calling view() before
        // that would enter loadView() again without end. viewDidLoad() comes after view_ is set,
        // so it may call view() freely.
        loadView();
        if (!view_) setView(View::create(platform_.get().application().mainScreen().bounds()));
        viewDidLoad();
    }
    linkView();
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // The old view is unlinked only if it still names this controller, as another controller may
    // have taken it over.
    if (view_ && view_->owningController().get() == this) view_->setOwningController({});
    view_ = std::move(view);
    linkView();
}

void ViewController::loadView() { setView(View::create(platform_.get().application().mainScreen().bounds())); }

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child) return;
    // The walk starts at this controller, so it refuses the controller itself as well as its
    // ancestors. A cycle would make the loops over parent_ endless.
    for (const ViewController* ancestor = this; ancestor; ancestor = ancestor->parent_) {
        if (ancestor == child.get()) return;
    }
    if (child->parent_ == this) return;
    child->removeFromParentViewController();
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    ViewController* parent = parent_;
    if (!parent) return;
    auto keepAlive = self();  // the parent may hold the last reference
    parent_ = nullptr;
    std::erase_if(parent->children_, [this](const auto& c) { return c.get() == this; });
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    for (const ViewController* ancestor = parent_; ancestor; ancestor = ancestor->parent_) {
        if (dynamic_cast<const NavigationController*>(ancestor)) {
            return std::static_pointer_cast<NavigationController>(shared(*ancestor));
        }
    }
    return nullptr;
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller) {
    if (!controller || controller.get() == this || presented_ || controller->presentingViewController()) return;
    for (auto below = presentingViewController(); below; below = below->presentingViewController()) {
        if (below == controller) return;  // already further down this chain
    }
    presented_ = controller;
    controller->presenting_ = self();
    // Without a loaded view in a window only the relation is recorded, and nothing is put on
    // screen here.
    if (view_) {
        if (auto window = view_->window()) {
            auto shown = controller->view();
            shown->setFrame(window->bounds());
            window->addSubview(shown);
        }
    }
}

void ViewController::dismissViewController() {
    if (!presented_) {
        if (auto presenter = presentingViewController()) presenter->dismissViewController();
        return;
    }
    auto dismissed = std::exchange(presented_, nullptr);
    // With A presenting B and B presenting C, a call on A takes C down first and then B. The test
    // matters: with nothing presented, the nested call would go to B's presenter and could dismiss
    // A as well.
    if (dismissed->presented_) dismissed->dismissViewController();
    if (dismissed->isViewLoaded()) dismissed->view_->removeFromSuperview();
    dismissed->presenting_.reset();
}

int ViewController::supportedInterfaceOrientations() const {
    auto idiom = platform_.get().device().userInterfaceIdiom();
    return idiom == Device::kIdiomPad ? kMaskAll : kMaskAllButUpsideDown;
}

void ViewController::viewWillTransitionToSize(Size size) {
    if (!view_) return;
    // Taken before the resize, since followers are found by their old frame. When a 320 by 480
    // view changes size, a child framed (0, 0, 320, 480) follows, while one 436 high keeps its
    // size.
    const Rect old = view_->bounds();
    view_->setFrame(Rect(view_->frame().x(), view_->frame().y(), size.width, size.height));
    auto follows = [&old](const std::shared_ptr<ViewController>& controller) {
        return controller && controller->isViewLoaded() && controller->view_->frame() == old;
    };
    for (const auto& child : std::vector(children_))
        if (follows(child) && child->view_->superview() == view_) child->viewWillTransitionToSize(size);
    if (follows(presented_)) presented_->viewWillTransitionToSize(size);
}

std::shared_ptr<Responder> ViewController::nextResponder() const {
    if (view_) {
        if (auto superview = view_->superview()) return superview;
    }
    return presentingViewController();
}

void ViewController::showOnlyChildView(const std::shared_ptr<ViewController>& shown) {
    if (!view_) return;
    for (const auto& child : children_) {
        // A child view that has been moved under some other view is left there.
        if (child != shown && child->isViewLoaded() && child->view_->superview() == view_) {
            child->view_->removeFromSuperview();
        }
    }
    if (!shown) return;
    auto childView = shown->view();
    childView->setFrame(view_->bounds());
    view_->addSubview(childView);
}

}  // namespace tirel::platform
