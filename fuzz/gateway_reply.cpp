// The gateway's HTTP answer: the acceptance rules of the JSON reader, then the processor's
// walk through the document (key update, "res_data" opening, the routing command), each checked
// against a plain reading of the rules written here.
//
// Byte 0 chooses the status (bits 0-2), the content type (bits 3-5) and (bit 6) whether the
// document's "res_data" text is replaced by the rest of the input after its first NUL byte,
// sealed under the envelope's key: then what the processor opens must be exactly that text.
// The body is the input from byte 1 up to that NUL.
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tirel/platform/foundation/Json.h>
#include "sdk/gateway/JsonReplyReader.h"
#include "sdk/gateway/QZSecu.h"
#include "sdk/gateway/GatewayRoute.h"
#include "sdk/gateway/ZobProcessor.h"

#include "fuzz/QuietPlatform.h"

namespace {

using tirel::JsonReplyReader;
using tirel::platform::Json;
using tirel::platform::Value;

constexpr std::array<int, 8> kStatuses = {200, 201, 204, 299, 199, 300, 404, 500};
// nullptr: no "Content-Type" at all.
constexpr std::array<const char*, 8> kTypes = {
    "application/json", "text/html; charset=utf-8", "text/plain", nullptr, "Text/JavaScript",
    " text/json ;q=1",  "application/octet-stream", "application/jsonx",
};

void check(bool holds) {
    if (!holds) std::abort();
}

// Accepted: one of the four JSON types, compared without parameters, spaces or letter case.
bool modelAccepts(const char* type) {
    if (!type) return false;
    std::string media(type);
    media = media.substr(0, media.find(';'));
    while (!media.empty() && media.back() == ' ') media.pop_back();
    media.erase(0, media.find_first_not_of(' '));
    for (char& c : media) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return media == "application/json" || media == "text/json" || media == "text/javascript" || media == "text/html";
}

// The text sealed as the gateway seals a reply: Base64 of Triple-DES under the current key.
std::optional<std::string> sealed(const std::string& text) {
    int32_t needed = 0;
    if (QZSecuTripleDES(nullptr, &needed, text.c_str(), 0) != kQZSecuBufferTooSmall || needed <= 0) return std::nullopt;
    std::vector<unsigned char> out(static_cast<size_t>(needed));
    int32_t length = needed;
    if (QZSecuTripleDES(out.data(), &length, text.c_str(), 0) < 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(length));
}

// The document with "data" -> "params" -> "res_data" set to `text`, where that path holds a text.
Value withResData(Value document, const std::string& text) {
    if (!document.at({"data", "params", "res_data"}).text()) return document;
    Value data = document["data"];
    Value params = data["params"];
    params.set("res_data", text);
    data.set("params", params);
    document.set("data", data);
    return document;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tirel::fuzzing::installQuietPlatform();
    QZSecuRandomNumberStrWithCount(24);  // an envelope's key, so that res_data can be opened
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t nul = input.find('\0');
    const int status = kStatuses[data[0] & 7];
    const char* type = kTypes[(data[0] >> 3) & 7];
    tirel::platform::HttpResponse response;
    response.status = status;
    if (type) response.headers.emplace_back("Content-Type", type);
    response.body = input.substr(0, nul);

    tirel::platform::HttpOutcome outcome;
    outcome.response = response;
    const auto result = JsonReplyReader::read(outcome);

    // The acceptance rules, in their order.
    if (status < 200 || status > 299) {
        check(result.error && result.error->domain == JsonReplyReader::kErrorDomain &&
              result.error->code == JsonReplyReader::kBadStatusCode);
        return 0;
    }
    if (!modelAccepts(type)) {
        check(result.error && result.error->domain == JsonReplyReader::kErrorDomain &&
              result.error->code == JsonReplyReader::kBadContentType);
        return 0;
    }
    if (response.body.empty() || response.body == " ") {
        check(!result.error && result.value.isNothing());
        return 0;
    }
    const auto parsed = Json::parse(response.body, Json::TopLevel::ContainerOnly);
    check(parsed.has_value() != result.error.has_value());
    if (!parsed) {
        check(result.error->domain == Json::kErrorDomain && result.error->code == Json::kErrorCode);
        return 0;
    }
    check(result.value == *parsed);

    // The processor's walk.
    static tirel::ZobProcessor processor;
    Value reply = result.value;
    const bool keyed = reply.at({"data", "params", "public_key"}).text() != nullptr;
    check(processor.needUpdatePublicKeyWithJson(reply) == keyed);
    if (keyed) return 0;

    std::optional<std::string> opened;  // what "res_data" holds unsealed, when the input chose it
    if ((data[0] & 0x40) && nul != std::string::npos) {
        opened = input.substr(nul + 1);
        opened = opened->substr(0, opened->find('\0'));
        const auto text = sealed(*opened);
        if (!text) return 0;
        reply = withResData(reply, *text);
        if (!reply.at({"data", "params", "res_data"}).text()) opened.reset();
    }
    const Value form = processor.fetchFormWithJson(reply);
    if (opened) {
        const auto inner = Json::parse(*opened, Json::TopLevel::ContainerOnly);
        check(form == (inner ? (*inner)["form"] : Value()));
    }
    if (!reply.at({"data", "params", "res_data"}).text()) check(form.isNothing());
    const Value& onload = form["onload"];
    check(processor.processDataWithJson(reply) == (onload.isNothing() ? std::optional<tirel::GatewayRoute>()
                                                                      : processor.analyseJSCommand(onload["name"].textValue())));
    return 0;
}
