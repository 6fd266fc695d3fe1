#pragma once

#include <memory>

#include <tirel/export.h>
#include <tirel/platform/Platform.h>

namespace tirel::platform {

class ManualRunLoop;

// A platform that keeps everything in memory: stores, bundle, pasteboard, a fixed device, no
// network readings, background work done at once (InlineWorkQueue). Needs none of the Linux
// backends; without an HTTP client every request fails with -1004 (NullHttpClient). It makes no
// web views: set makeWebView in the services before installing them when pages are to be shown.
class TIREL_EXPORT MemoryPlatform {
public:
    // The services on the given ManualRunLoop (a new one when null).
    static Platform::Services services(std::shared_ptr<ManualRunLoop> runLoop = nullptr,
                                       std::shared_ptr<HttpClient> httpClient = nullptr);
};

}  // namespace tirel::platform
