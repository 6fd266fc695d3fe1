#pragma once

#include <memory>

#include <tirel/export.h>
#include <tirel/platform/uikit/Geometry.h>

namespace tirel::platform {

class Button;
class ScreenLayers;
class View;

// Turns presses and releases of the pointer (or a finger) on the screen into what the
// platform does with touches: the press goes to the view that hit testing finds in the top-most
// layer that has one, and highlights the button it reaches; the release runs that button's
// touch-up-inside actions when it happens over the same button, and only removes the highlight
// otherwise. A touch that reaches no button is swallowed by the view it landed on. Holds the
// layers by reference (they must outlive this) and the pressed button weakly. Run-loop thread only.
class TIREL_EXPORT TouchDispatcher {
public:
    // Touches on `layers`, which must outlive this.
    explicit TouchDispatcher(ScreenLayers& layers);

    // What a touch landed on, for the window's log line and for tests.
    struct Outcome {
        std::shared_ptr<View> view;      // nothing: no view under the point
        std::shared_ptr<Button> button;  // the button reached, nothing when swallowed
        bool acted = false;              // a release that ran the button's actions
    };

    // Points in screen coordinates.
    Outcome press(Point point);
    Outcome release(Point point);
    // The touch ends elsewhere (the pointer left the window, a grab broke): no actions run.
    void cancel();

    // The view a touch at `point` lands on now.
    std::shared_ptr<View> viewAt(Point point);

private:
    ScreenLayers& layers_;
    std::weak_ptr<Button> pressed_;
};

}  // namespace tirel::platform
