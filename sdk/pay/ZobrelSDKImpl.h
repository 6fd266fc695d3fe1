#pragma once

#include <memory>

#include <tirel/platform/PlatformBinding.h>
#include <tirel/sdk/pay/ZobrelSDK.h>

#include "sdk/gateway/QZNetwork.h"
#include "sdk/gateway/ZobProcessor.h"
#include "sdk/pay/ZobRoute.h"

namespace tirel {

// The payment facade's collaborators: the route that hands orders to the apps and shows the
// web cashier, and the processor that asks the gateway through a network client (the
// process's one, one of its own for a platform of its own, or one given). Owned by its facade and destroyed with it.
// Run-loop thread only, as the facade.
struct ZobrelSDK::Impl {
    // Sending through `network`, which must outlive the facade.
    Impl(const platform::PlatformBinding& platform, QZNetwork& network) : route(platform), processor(network) {}
    // Sending through a gateway client of its own on `platform`.
    explicit Impl(const platform::PlatformBinding& platform)
        : ownNetwork(std::make_unique<QZNetwork>(platform)), route(platform), processor(*ownNetwork) {}

    std::unique_ptr<QZNetwork> ownNetwork;  // when made for the platform; before processor, which uses it
    ZobRoute route;
    ZobProcessor processor;

    // The collaborators of `facade`, for the SDK's own code and its tests.
    static Impl& of(ZobrelSDK& facade) { return *facade.impl_; }
};

// The route and the processor of `facade`.
inline ZobRoute& routeOf(ZobrelSDK& facade) { return ZobrelSDK::Impl::of(facade).route; }
inline ZobProcessor& processorOf(ZobrelSDK& facade) { return ZobrelSDK::Impl::of(facade).processor; }

}  // namespace tirel
