#include "sdk/class/WebViewGeometry.h"

#include <cmath>
#include <limits>

namespace tirel {

namespace {

// Truncation toward zero without undefined behaviour for values no int32 holds.
int32_t truncate(float value) {
    if (std::isnan(value)) return 0;
    constexpr float kHigh = 2147483648.0f;  // 2^31, the first float above INT32_MAX
    if (value >= kHigh) return std::numeric_limits<int32_t>::max();
    if (value < -kHigh) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Narrowing that stays defined for doubles beyond the float range: they become infinities.
float toFloat(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax) return std::numeric_limits<float>::infinity();
    if (value < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace

WebViewGeometry::Result WebViewGeometry::compute(const Input& input) {
    const float w = toFloat(input.width);
    const float h = toFloat(input.height);
    Result r;
    r.screenWidth = truncate(w);
    r.screenHeight = truncate(h);
    r.webViewWidth = 0;
    r.webViewHeight = 0;

    // Tested on the width as measured, before any landscape swap.
    r.scaleValue = (r.screenWidth == 768 || r.screenWidth == 1536) ? 1.0f : 0.5f;

    const float s = toFloat(input.scale.value_or(1.0));
    float density;
    float limit;
    if (input.idiom && *input.idiom == 1) {
        density = s * 132.0f;
        limit = s == 1.0f ? 4.0f : 2.0f;
    } else {
        density = (input.idiom && *input.idiom != 0) ? s * 160.0f : s * 163.0f;
        limit = 2.0f;
    }

    const bool landscape = input.orientation == 3 || input.orientation == 4;
    if (landscape && h > w) {
        r.screenWidth = truncate(h);
        r.screenHeight = truncate(w);
    } else {
        r.screenWidth = truncate(w);
        r.screenHeight = truncate(h);
    }

    const float inches = static_cast<float>(r.screenWidth) * (1.0f / r.scaleValue) / density;
    const float f = inches > limit ? limit : inches;
    if (landscape) {
        float g = toFloat(static_cast<double>(f) * 1.6);
        if (g > inches) g = inches;
        r.webViewWidth = truncate((density * g) * r.scaleValue);
        r.webViewHeight = truncate((density * f) * r.scaleValue);
    } else {
        // Portrait: the web view is square.
        r.webViewWidth = truncate((density * f) * r.scaleValue);
        r.webViewHeight = r.webViewWidth;
    }
    return r;
}

}  // namespace tirel
