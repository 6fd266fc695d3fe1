#pragma once

#include <tirel/export.h>

namespace tirel::platform {

// An RGBA colour, each component from 0 to 1.
struct TIREL_EXPORT Color {
    double red = 0, green = 0, blue = 0, alpha = 1;

    static Color black(double alpha = 1) { return {0, 0, 0, alpha}; }
    static Color white(double alpha = 1) { return {1, 1, 1, alpha}; }
    static Color clear() { return {0, 0, 0, 0}; }
    bool operator==(const Color&) const = default;
};

}  // namespace tirel::platform
