#include <tirel/platform/uikit/View.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>

namespace tirel::platform {

namespace {

// The animate() call whose `changes` are running, if any. Animations belong to the run-loop
// thread, so there is one open block at a time; a nested call reopens the outer one as it ends.
struct AnimationBlock {
    std::weak_ptr<RunLoop> clock;
    double start = 0;
    double duration = 0;
    uint64_t serial = 0;
};

AnimationBlock*& openBlock() {
    static AnimationBlock* open = nullptr;
    return open;
}

uint64_t nextSerial() {
    static uint64_t serial = 0;
    return ++serial;
}

Rect boundingBox(const Rect& bounds, Point center, const AffineTransform& t) {
    double hw = bounds.width() / 2, hh = bounds.height() / 2;
    if (t.isIdentity()) return Rect(center.x - hw, center.y - hh, bounds.width(), bounds.height());
    const Point corners[] = {t.apply({-hw, -hh}), t.apply({hw, -hh}), t.apply({-hw, hh}), t.apply({hw, hh})};
    double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const Point& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(center.x + minX, center.y + minY, maxX - minX, maxY - minY);
}

// The shared_ptr that owns `view` (empty for a view not held by one).
std::shared_ptr<View> selfOf(const View& view) {
    return std::const_pointer_cast<View>(std::static_pointer_cast<const View>(view.weak_from_this().lock()));
}

double lerp(double from, double to, double t) { return from + (to - from) * t; }

View::Presentation interpolate(const View::Presentation& from, const View::Presentation& to, double t) {
    View::Presentation p;
    p.bounds = Rect(lerp(from.bounds.x(), to.bounds.x(), t), lerp(from.bounds.y(), to.bounds.y(), t),
                    lerp(from.bounds.width(), to.bounds.width(), t),
                    lerp(from.bounds.height(), to.bounds.height(), t));
    p.center = {lerp(from.center.x, to.center.x, t), lerp(from.center.y, to.center.y, t)};
    const AffineTransform &a = from.transform, &b = to.transform;
    p.transform = {lerp(a.a, b.a, t), lerp(a.b, b.b, t), lerp(a.c, b.c, t),
                   lerp(a.d, b.d, t), lerp(a.tx, b.tx, t), lerp(a.ty, b.ty, t)};
    p.alpha = lerp(from.alpha, to.alpha, t);
    return p;
}

}  // namespace

// One view's running animation: from the presentation at the start of the block towards the
// model values, whatever they are when asked (a later direct change becomes the new target).
struct View::Animation {
    Presentation from;
    std::weak_ptr<RunLoop> clock;  // the run loop of the animation block
    double start = 0;
    double duration = 0;
    uint64_t serial = 0;
};

View::View() = default;

View::View(Rect frame) {
    center_ = {frame.midX(), frame.midY()};
    bounds_ = Rect(0, 0, std::fabs(frame.width()), std::fabs(frame.height()));
}

View::~View() {
    for (const auto& subview : subviews_) {
        if (subview->superview_ == this) subview->superview_ = nullptr;
    }
}

std::shared_ptr<View> View::create(Rect frame) { return std::make_shared<View>(frame); }

Rect View::frame() const { return boundingBox(bounds_, center_, transform_); }

void View::setFrame(Rect frame) {
    Size size{std::fabs(frame.width()), std::fabs(frame.height())};
    if (!transform_.isIdentity()) {
        // The bounds size whose transformed bounding box has the frame's size. Solvable for
        // quarter turns and scales; for other angles the bounds keep their size.
        double a = std::fabs(transform_.a), b = std::fabs(transform_.b);
        double c = std::fabs(transform_.c), d = std::fabs(transform_.d);
        double det = a * d - c * b;
        Size solved{-1, -1};
        if (std::fabs(det) > 1e-12) {
            solved = {(d * size.width - c * size.height) / det, (a * size.height - b * size.width) / det};
        }
        size = solved.width >= 0 && solved.height >= 0 ? solved : bounds_.size;
    }
    setCenter({frame.midX(), frame.midY()});
    setBounds(Rect(bounds_.x(), bounds_.y(), size.width, size.height));
}

void View::setBounds(Rect bounds) {
    if (openBlock()) recordAnimation(presentation());
    bool sizeChanged = bounds.size != bounds_.size;
    bounds_ = bounds;
    if (sizeChanged) {
        setNeedsLayout();
        boundsDidChange();
    }
}

void View::setCenter(Point center) {
    if (openBlock()) recordAnimation(presentation());
    center_ = center;
}

void View::setTransform(AffineTransform transform) {
    if (openBlock()) recordAnimation(presentation());
    transform_ = transform;
}

void View::setAlpha(double alpha) {
    if (std::isnan(alpha)) return;
    if (openBlock()) recordAnimation(presentation());
    alpha_ = std::clamp(alpha, 0.0, 1.0);
}

void View::addSubview(std::shared_ptr<View> view) {
    if (!view || isDescendantOf(view.get())) return;  // a view cannot contain itself or an ancestor
    if (view->superview_ == this) {
        bringSubviewToFront(view.get());
        return;
    }
    view->removeFromSuperview();
    subviews_.push_back(view);
    view->superview_ = this;
    view->setNeedsLayout();
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    if (!view || view.get() == sibling || isDescendantOf(view.get())) return;
    view->removeFromSuperview();
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [sibling](const auto& v) { return v.get() == sibling; });
    // Below a view that is not a subview means on top, as addSubview.
    subviews_.insert(it, view);
    view->superview_ = this;
    view->setNeedsLayout();
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [view](const auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    std::rotate(it, it + 1, subviews_.end());
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    auto keepAlive = selfOf(*this);  // the superview may hold the last reference
    superview_ = nullptr;
    std::erase_if(parent->subviews_, [this](const auto& v) { return v.get() == this; });
}

std::shared_ptr<View> View::superview() const { return superview_ ? selfOf(*superview_) : nullptr; }

std::shared_ptr<View> View::viewWithTag(int tag) {
    if (tag_ == tag) return selfOf(*this);
    for (const auto& subview : subviews_) {
        if (auto found = subview->viewWithTag(tag)) return found;
    }
    return nullptr;
}

std::shared_ptr<Window> View::window() const {
    for (const View* view = this; view; view = view->superview_) {
        if (dynamic_cast<const Window*>(view)) return std::static_pointer_cast<Window>(selfOf(*view));
    }
    return nullptr;
}

bool View::isDescendantOf(const View* ancestor) const {
    if (!ancestor) return false;
    for (const View* view = this; view; view = view->superview_) {
        if (view == ancestor) return true;
    }
    return false;
}

std::shared_ptr<Responder> View::nextResponder() const {
    if (auto controller = controller_.lock()) return controller;
    return superview();
}

void View::setNeedsLayout() { needsLayout_ = true; }

void View::layoutIfNeeded() {
    auto keepAlive = selfOf(*this);  // layoutSubviews may take this view out of its superview
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
    }
    // Parents first; a copy, as layoutSubviews may add or remove views.
    auto subviews = subviews_;
    for (const auto& subview : subviews) {
        if (subview->superview_ == this) subview->layoutIfNeeded();
    }
}

void View::setAttachment(const std::string& key, std::shared_ptr<void> object) {
    if (object) {
        attachments_[key] = std::move(object);
    } else {
        attachments_.erase(key);
    }
}

std::shared_ptr<void> View::attachment(const std::string& key) const {
    auto it = attachments_.find(key);
    return it == attachments_.end() ? nullptr : it->second;
}

void View::animate(double duration, const std::function<void()>& changes, std::function<void(bool finished)> completion) {
    animate(PlatformBinding(), duration, changes, std::move(completion));
}

void View::animate(const PlatformBinding& platform, double duration, const std::function<void()>& changes,
                   std::function<void(bool finished)> completion) {
    if (!(duration > 0)) duration = 0;  // negative and NaN durations complete at once
    const std::shared_ptr<RunLoop>& clock = platform.get().services().runLoop;
    RunLoop& loop = *clock;
    AnimationBlock block{clock, loop.now(), duration, nextSerial()};
    {
        struct Reopen {
            AnimationBlock* outer;
            ~Reopen() { openBlock() = outer; }
        } reopen{std::exchange(openBlock(), &block)};
        if (changes) changes();
    }
    if (completion) loop.after(duration, [completion = std::move(completion)] { completion(true); });
}

void View::recordAnimation(const Presentation& before) {
    const AnimationBlock* block = openBlock();
    if (!block) return;
    if (animation_ && animation_->serial == block->serial) return;  // already animated by this block
    if (block->duration <= 0) {
        animation_.reset();  // an instant change ends what was running
        return;
    }
    animation_ = std::make_shared<Animation>(Animation{before, block->clock, block->start, block->duration, block->serial});
}

Rect View::Presentation::frame() const { return boundingBox(bounds, center, transform); }

View::Presentation View::presentation() const {
    Presentation model{bounds_, center_, transform_, alpha_};
    if (!animation_) return model;
    const auto clock = animation_->clock.lock();
    if (!clock) return model;  // its platform is gone: the animation with it
    double elapsed = clock->now() - animation_->start;
    if (elapsed >= animation_->duration) return model;
    return interpolate(animation_->from, model, std::max(0.0, elapsed / animation_->duration));
}

}  // namespace tirel::platform
