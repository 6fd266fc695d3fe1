#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <tirel/platform/uikit/Image.h>
#include <tirel/export.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

// A custom-type button (no system look, no title): a background image per state, stretched to
// its bounds, and touch-up-inside actions. Run-loop thread only.
class TIREL_EXPORT Button : public View {
public:
    // The states that have a background image of their own.
    enum class State { normal, highlighted };
    // A touch-up-inside action.
    using Action = std::function<void()>;

    // A button with the given frame, no images and no actions.
    using View::View;
    // The same, held by shared_ptr as every view.
    static std::shared_ptr<Button> create(Rect frame = {});

    // The image set for exactly that state (nothing clears it).
    void setBackgroundImage(std::optional<Image> image, State state);
    std::optional<Image> backgroundImage(State state) const;
    // What is drawn now: the highlighted image while highlighted, when there is one, else the
    // normal one.
    std::optional<Image> currentBackgroundImage() const;
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    // Adds an action for touch-up-inside; actions run in the order added.
    void addTarget(Action action);
    // A tap: runs the actions, unless no tap could reach the button (it or one of its
    // superviews is hidden, transparent or does not take touches).
    void sendActionsForTouchUpInside();

private:
    bool reachable() const;

    std::optional<Image> normalImage_;
    std::optional<Image> highlightedImage_;
    bool highlighted_ = false;
    std::vector<Action> actions_;
};

}  // namespace tirel::platform
