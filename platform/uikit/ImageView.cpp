/*
 * Makes image views of a given frame under shared ownership.
 */
#include <tirel/platform/uikit/ImageView.h>

namespace tirel::platform {

std::shared_ptr<ImageView> ImageView::create(Rect frame) { return std::make_shared<ImageView>(frame); }

}  // namespace tirel::platform
