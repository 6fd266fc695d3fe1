#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tirel/testing/ManualRunLoop.h>
#include <tirel/platform/Platform.h>

namespace tirel::testing {

// Installs a new in-memory platform on a new ManualRunLoop; the test main does this before
// every test. Log lines are captured (see logLines()) instead of written to standard error.
void installFreshPlatform();
void uninstallPlatform();

platform::Platform& currentPlatform();
platform::ManualRunLoop& manualLoop();
// Every log line written since the test started, after redaction.
const std::vector<std::string>& logLines();
// Installs a copy of the current platform with some services replaced by `edit`; the run loop
// and the log capture stay.
void replaceServices(const std::function<void(platform::Platform::Services&)>& edit);

}  // namespace tirel::testing
