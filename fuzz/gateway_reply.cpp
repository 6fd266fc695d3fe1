// The gateway's HTTP answer: the acceptance rules of the JSON reader, then the processor's
// walk through the document (key update, "res_data" opening, the routing command).
#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/gateway/JsonReplyReader.h"
#include "sdk/gateway/QZSecu.h"
#include <tirel/sdk/gateway/ZobProcessor.h>

#include "fuzz/QuietPlatform.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tirel::fuzzing::installQuietPlatform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const bool keyed = [] {
        QZSecuRandomNumberStrWithCount(24);  // an envelope's key, so that res_data can be opened
        return true;
    }();
    (void)keyed;
    static const char* const kTypes[] = {"application/json", "text/html; charset=utf-8", "text/plain", nullptr};
    tirel::platform::HttpResponse response;
    response.status = data[0] & 1 ? 200 : 200 + (data[0] >> 1);
    if (const char* type = kTypes[(data[0] >> 1) & 3]) response.headers.emplace_back("Content-Type", type);
    response.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);

    tirel::platform::HttpOutcome outcome;
    outcome.response = std::move(response);
    const auto result = tirel::JsonReplyReader::read(outcome);
    if (result.error) return 0;

    static tirel::ZobProcessor processor;
    if (processor.needUpdatePublicKeyWithJson(result.value)) return 0;
    (void)processor.fetchFormWithJson(result.value);
    (void)processor.processDataWithJson(result.value);
    return 0;
}
