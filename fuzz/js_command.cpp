// The gateway's command texts ("js://..."), one command and a list joined by ";". Terminal
// identifier updates are stored in an in-memory platform on the way.
#include <cstddef>
#include <cstdint>
#include <string>

#include <tirel/sdk/gateway/ZobProcessor.h>

#include "fuzz/QuietPlatform.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tirel::fuzzing::installQuietPlatform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static tirel::ZobProcessor processor;
    (void)tirel::ZobProcessor::processJSCommand(text);
    (void)processor.analyseJSCommand(text);
    return 0;
}
