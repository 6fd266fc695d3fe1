#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/PlatformBinding.h>
#include <tirel/platform/uikit/Color.h>
#include <tirel/platform/uikit/Geometry.h>
#include <tirel/platform/uikit/Responder.h>

namespace tirel::platform {

class ViewController;
class Window;

// A retained headless view: frame, bounds, centre and transform as on the platform (the frame
// is the bounding box of the transformed bounds around the centre; setting a frame sets the
// centre and the bounds size: for a transformed view the size whose transformed box fills the
// frame, which exists for quarter turns and scales; other turns keep the size), alpha (clamped
// to 0...1), hidden, background colour, corner
// radius with clipping, tag, user interaction, ordered subviews (last is on top), layout, and
// attachments (named objects the view holds for its lifetime). Views are always held by
// shared_ptr (create with View::create or std::make_shared). Run-loop thread only.
class TIREL_EXPORT View : public Responder {
public:
    View();
    // A view with this frame; use create(), views are held by shared_ptr.
    explicit View(Rect frame);
    ~View() override;

    // A new view with this frame.
    static std::shared_ptr<View> create(Rect frame = {});

    // Geometry.
    Rect frame() const;
    void setFrame(Rect frame);
    Rect bounds() const { return bounds_; }
    void setBounds(Rect bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    AffineTransform transform() const { return transform_; }
    void setTransform(AffineTransform transform);

    // Appearance and interaction.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = color; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool enabled) { userInteraction_ = enabled; }

    // Hierarchy.
    // Nothing also while the superview is still being constructed (no shared_ptr owns it yet).
    std::shared_ptr<View> superview() const;
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // Adds on top; a view that has another superview leaves it first. A view cannot contain
    // itself or one of its ancestors: such calls change nothing.
    void addSubview(std::shared_ptr<View> view);
    // Below `sibling`; on top when `sibling` is not a subview.
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void removeFromSuperview();
    // This view itself first, then its subviews depth first, back to front.
    std::shared_ptr<View> viewWithTag(int tag);
    // The window this view is in, if any.
    std::shared_ptr<Window> window() const;
    bool isDescendantOf(const View* ancestor) const;

    // Responder chain.
    std::shared_ptr<Responder> nextResponder() const override;
    // Set by ViewController for its root view.
    void setOwningController(const std::weak_ptr<ViewController>& controller) { controller_ = controller; }
    std::shared_ptr<ViewController> owningController() const { return controller_.lock(); }

    // Layout: layoutSubviews() runs in a layout pass (layoutIfNeeded) for views marked with
    // setNeedsLayout(); a view is marked when added to a superview or when its size changes.
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Runs the pass over this view and its subviews, parents first; views added during the
    // pass are laid out in it. Nothing runs it by itself (the renderer does before drawing).
    void layoutIfNeeded();

    // Attachments held for the view's lifetime.
    void setAttachment(const std::string& key, std::shared_ptr<void> object);
    // The attachment under the key; nullptr when there is none.
    std::shared_ptr<void> attachment(const std::string& key) const;
    // The same, as the type it was attached as.
    template <typename T>
    std::shared_ptr<T> attachmentAs(const std::string& key) const {
        return std::static_pointer_cast<T>(attachment(key));
    }

    // Animation: `changes` runs at once, so the end values hold from the start, as on the
    // platform; the presentation values move from the old to the new ones over `duration`
    // seconds of the run loop's clock; `completion` (finished = true) runs on the run loop after
    // the duration. A zero duration completes on the next run-loop task.
    // The clock and the completion are those of the installed platform.
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = nullptr);
    // The same on `platform`'s run loop.
    static void animate(const PlatformBinding& platform, double duration, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = nullptr);

    // What is on screen at the run loop's current time (differs from the model values only
    // while an animation runs).
    struct Presentation {
        Rect bounds;                // as it is drawn now
        Point center;               // in the superview's coordinates
        AffineTransform transform;  // about the centre
        double alpha = 1;           // the opacity
        // The frame that follows from bounds, centre and transform.
        Rect frame() const;
    };
    // What the screen shows of the view now, animations included.
    Presentation presentation() const;

protected:
    // Hook for subclasses whose content depends on their size.
    virtual void boundsDidChange() {}

private:
    struct Animation;
    void recordAnimation(const Presentation& before);

    Rect bounds_;
    Point center_;
    AffineTransform transform_;
    double alpha_ = 1;
    bool hidden_ = false;
    std::optional<Color> backgroundColor_;
    double cornerRadius_ = 0;
    bool clipsToBounds_ = false;
    int tag_ = 0;
    bool userInteraction_ = true;
    bool needsLayout_ = true;
    // Not owning: the superview holds this view and clears the pointer when it lets go of it
    // or is destroyed. Raw rather than weak so that views can build subviews in constructors.
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<ViewController> controller_;
    std::map<std::string, std::shared_ptr<void>> attachments_;
    std::shared_ptr<Animation> animation_;
};

}  // namespace tirel::platform
