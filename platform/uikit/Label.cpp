/*
 * Creates labels under shared ownership, each with the frame it is given.
 */
#include <tirel/platform/uikit/Label.h>

namespace tirel::platform {

std::shared_ptr<Label> Label::create(Rect frame) { return std::make_shared<Label>(frame); }

}  // namespace tirel::platform
