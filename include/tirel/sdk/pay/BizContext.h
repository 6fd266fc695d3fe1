#pragma once

#include <string>

#include <tirel/export.h>
#include <tirel/platform/PlatformBinding.h>

namespace tirel {

// Describes the merchant app and the SDK for the "bizcontext" pair appended to an order.
// No state but the platform whose main bundle it reads; the facade owns one, on its own
// platform. Run-loop thread only.
class TIREL_EXPORT BizContext {
public:
    // On the installed platform's bundle.
    BizContext() = default;
    // On `platform`'s bundle.
    explicit BizContext(platform::PlatformBinding platform) : platform_(std::move(platform)) {}

    // The client type and SDK version the business context names.
    static constexpr const char* kClientType = "ios_lite";
    static constexpr const char* kSdkVersion = "2.2.3";

    // Compact JSON, computed afresh on every call: "appkey" (the payment SDK's application key
    // from the settings), "ty", "sv", and "an" / "av" with the bundle's display name and build
    // version when the bundle has them.
    std::string description() const;

private:
    platform::PlatformBinding platform_;
};

}  // namespace tirel
