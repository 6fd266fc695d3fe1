#pragma once

#include <cstdint>
#include <optional>

namespace tirel {

// The size of the SDK's web view for a device, its screen and the status-bar orientation at
// start. A pure computation on values; any thread.
class WebViewGeometry {
public:
    struct Input {
        double width = 0;              // main screen width, points
        double height = 0;             // main screen height, points
        std::optional<double> scale;   // pixels per point, when the platform reports it
        std::optional<int> idiom;      // 0 phone, 1 tablet, other values other devices; when reported
        int orientation = 0;           // status-bar orientation code; 3 and 4 are landscape
    };
    struct Result {
        float scaleValue = 0.5f;
        int32_t screenWidth = 0;
        int32_t screenHeight = 0;
        int32_t webViewWidth = 0;
        int32_t webViewHeight = 0;
        bool operator==(const Result&) const = default;
    };

    // 32-bit floating-point arithmetic throughout, except the one 64-bit multiplication by 1.6;
    // every conversion to an integer truncates toward zero. A value without an integer (NaN) or
    // out of the 32-bit range converts to 0 or to the nearest end of the range.
    static Result compute(const Input& input);
};

}  // namespace tirel
