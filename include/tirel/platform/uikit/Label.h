#pragma once

#include <memory>
#include <string>

#include <tirel/export.h>
#include <tirel/platform/uikit/Color.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

// One line of text in the system font, vertically centred in the bounds and aligned
// horizontally; text beyond the bounds is cut off. Defaults: empty text, size 17, black,
// left-aligned, no background. Run-loop thread only.
class TIREL_EXPORT Label : public View {
public:
    // Where the text stands across the bounds.
    enum class Alignment { left, center, right };

    // A label with the given frame and the defaults above.
    using View::View;
    // The same, held by shared_ptr as every view.
    static std::shared_ptr<Label> create(Rect frame = {});

    // UTF-8; invalid sequences are drawn as replacement characters.
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    // The size of the system font, in points.
    double fontSize() const { return fontSize_; }
    void setFontSize(double size) { fontSize_ = size; }
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; }
    Alignment textAlignment() const { return alignment_; }
    void setTextAlignment(Alignment alignment) { alignment_ = alignment; }

private:
    std::string text_;
    double fontSize_ = 17;
    Color textColor_ = Color::black();
    Alignment alignment_ = Alignment::left;
};

}  // namespace tirel::platform
