#pragma once

#include <cmath>

#include <tirel/export.h>

namespace tirel::platform {

// Points, sizes and rectangles in points (64-bit, like the platform's CGFloat), and affine
// transforms. Plain value types.
struct TIREL_EXPORT Point {
    double x = 0;  // points from the left
    double y = 0;  // points from the top
    // Equal when both coordinates are.
    bool operator==(const Point&) const = default;
};

// A width and a height, points.
struct TIREL_EXPORT Size {
    double width = 0;   // points
    double height = 0;  // points
    // Equal when both are.
    bool operator==(const Size&) const = default;
};

// An origin and a size, points.
struct TIREL_EXPORT Rect {
    Point origin;  // the top left corner
    Size size;  // the width and height
    Rect() = default;
    // The rectangle at (x, y) of width w and height h.
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    // Its origin and size, and its centre.
    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    // Whether the point lies inside (the right and bottom edges excluded).
    bool contains(Point p) const {
        return p.x >= origin.x && p.y >= origin.y && p.x < origin.x + size.width && p.y < origin.y + size.height;
    }
    // Equal when origin and size are.
    bool operator==(const Rect&) const = default;
};

// [a b 0; c d 0; tx ty 1], applied as x' = a x + c y + tx, y' = b x + d y + ty.
struct TIREL_EXPORT AffineTransform {
    double a = 1;   // x' gets a x
    double b = 0;   // y' gets b x
    double c = 0;   // x' gets c y
    double d = 1;   // y' gets d y
    double tx = 0;  // x' gets tx
    double ty = 0;  // y' gets ty

    // The transform that changes nothing.
    static AffineTransform identity() { return {}; }
    // Quarter turns come out exact (sin(pi) is 1.2e-16, not 0), so that a rotated view's frame
    // has whole-number sizes and two rotations by the same quarter turn compare equal.
    static AffineTransform rotation(double angle) {
        auto clean = [](double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; };
        double s = clean(std::sin(angle)), co = clean(std::cos(angle));
        return {co, s, -s, co, 0, 0};
    }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

    // Whether this is the identity, and where a point goes under it.
    bool isIdentity() const { return *this == identity(); }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // this, then `next`.
    AffineTransform concat(const AffineTransform& next) const {
        return {a * next.a + b * next.c,        a * next.b + b * next.d,
                c * next.a + d * next.c,        c * next.b + d * next.d,
                tx * next.a + ty * next.c + next.tx, tx * next.b + ty * next.d + next.ty};
    }
    // Equal when every entry is.
    bool operator==(const AffineTransform&) const = default;
};

}  // namespace tirel::platform
