#pragma once

#include <memory>
#include <string_view>

#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/testing/ManualRunLoop.h>

namespace tirel::fuzzing {

// Installs an in-memory platform on a manual run loop whose log writes nowhere, for targets
// whose code stores or logs on the way. Call once, from LLVMFuzzerInitialize.
inline void installQuietPlatform() {
    auto services = platform::PlatformFactory::inMemory(std::make_shared<platform::ManualRunLoop>());
    services.log = std::make_shared<platform::Log>([](std::string_view) {});
    platform::Platform::install(std::make_shared<platform::Platform>(std::move(services)));
}

}  // namespace tirel::fuzzing
