#pragma once

#include <tirel/export.h>

namespace tirel::platform {

// An RGBA colour, each component from 0 to 1.
struct TIREL_EXPORT Color {
    double red = 0;    // from 0 to 1, as the other components
    double green = 0;  // from 0 to 1
    double blue = 0;   // from 0 to 1
    double alpha = 1;  // the opacity, from 0 (transparent) to 1

    // Black, white (with an opacity) and the transparent colour.
    static Color black(double alpha = 1) { return {0, 0, 0, alpha}; }
    static Color white(double alpha = 1) { return {1, 1, 1, alpha}; }
    static Color clear() { return {0, 0, 0, 0}; }
    // Equal when every component is.
    bool operator==(const Color&) const = default;
};

}  // namespace tirel::platform
