#pragma once

#include <cmath>

#include <tirel/export.h>

namespace tirel::platform {

// Points, sizes and rectangles in points (64-bit, like the platform's CGFloat), and affine
// transforms. Plain value types.
struct TIREL_EXPORT Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct TIREL_EXPORT Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct TIREL_EXPORT Rect {
    Point origin;
    Size size;
    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    bool contains(Point p) const {
        return p.x >= origin.x && p.y >= origin.y && p.x < origin.x + size.width && p.y < origin.y + size.height;
    }
    bool operator==(const Rect&) const = default;
};

// [a b 0; c d 0; tx ty 1], applied as x' = a x + c y + tx, y' = b x + d y + ty.
struct TIREL_EXPORT AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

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

    bool isIdentity() const { return *this == identity(); }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // this, then `next`.
    AffineTransform concat(const AffineTransform& next) const {
        return {a * next.a + b * next.c,        a * next.b + b * next.d,
                c * next.a + d * next.c,        c * next.b + d * next.d,
                tx * next.a + ty * next.c + next.tx, tx * next.b + ty * next.d + next.ty};
    }
    bool operator==(const AffineTransform&) const = default;
};

}  // namespace tirel::platform
