#pragma once

#include <memory>
#include <optional>

#include <tirel/platform/uikit/Image.h>
#include <tirel/export.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

// Shows an image stretched to its bounds (or nothing without one). Run-loop thread only.
class TIREL_EXPORT ImageView : public View {
public:
    // An image view with the given frame and no image.
    using View::View;
    // The same, held by shared_ptr as every view.
    static std::shared_ptr<ImageView> create(Rect frame = {});

    // The image shown; nothing shows nothing.
    const std::optional<Image>& image() const { return image_; }
    void setImage(std::optional<Image> image) { image_ = std::move(image); }

private:
    std::optional<Image> image_;
};

}  // namespace tirel::platform
