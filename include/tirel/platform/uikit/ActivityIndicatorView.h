#pragma once

#include <memory>

#include <tirel/export.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

// A spinner: white (20 x 20 points), large white (37 x 37) or grey (20 x 20). It is drawn as
// a still glyph of spokes. With hidesWhenStopped (the default) it is hidden while stopped, so
// a new one is hidden until startAnimating(). Run-loop thread only.
class TIREL_EXPORT ActivityIndicatorView : public View {
public:
    // The spinner's look: large and white, white, or grey.
    enum class Style { whiteLarge, white, gray };

    // A stopped spinner of the given style, hidden.
    explicit ActivityIndicatorView(Style style = Style::white);
    // The same, held by shared_ptr as every view.
    static std::shared_ptr<ActivityIndicatorView> create(Style style = Style::white);

    // The spinner's look.
    Style style() const { return style_; }
    void setStyle(Style style) { style_ = style; }

    // Starts and stops the spinning; a started spinner shows itself.
    void startAnimating();
    void stopAnimating();
    // Whether it spins now.
    bool isAnimating() const { return animating_; }
    // Whether it hides itself while stopped (true for a new one).
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    // While stopped, also hides (true) or shows (false) the spinner at once.
    void setHidesWhenStopped(bool hides);

private:
    Style style_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

}  // namespace tirel::platform
