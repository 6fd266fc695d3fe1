#pragma once

#include <string>

#include <tirel/export.h>

namespace tirel {

// Describes the merchant app and the SDK for the "bizcontext" pair appended to an order.
// No state; the facade owns one. Run-loop thread only (it reads the main bundle).
class TIREL_EXPORT BizContext {
public:
    // The client type and SDK version the business context names.
    static constexpr const char* kClientType = "ios_lite";
    static constexpr const char* kSdkVersion = "2.2.3";

    // Compact JSON, computed afresh on every call: "appkey" (the payment SDK's application key
    // from the settings), "ty", "sv", and "an" / "av" with the bundle's display name and build
    // version when the bundle has them.
    std::string description() const;
};

}  // namespace tirel
