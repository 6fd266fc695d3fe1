// The platform's URL parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <tirel/platform/foundation/Url.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto url = tirel::platform::Url::parse(text);
    if (!url) return 0;
    // Accepted text must come back byte for byte and have a scheme, so a parser that normalises it
    // aborts here.
    if (url->absoluteString() != text || !url->scheme()) std::abort();
    // Every part is a piece of the text.
    for (const auto* part : {&url->query(), &url->fragment(), &url->host()})
        if (*part && text.find(**part) == std::string_view::npos) std::abort();
    // The path has no presence check; an empty one passes, since find gives 0 for empty text.
    if (text.find(url->path()) == std::string_view::npos) std::abort();
    return 0;
}
