#pragma once

#include <optional>
#include <string>

#include <tirel/platform/foundation/Error.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/net/HttpClient.h>

namespace tirel {

// Decides whether an HTTP outcome is a usable JSON reply, with the gateway client's acceptance
// rules, and decodes it. Stateless; callable from any thread.
class JsonReplyReader {
public:
    // The client's own error domain and codes.
    static constexpr const char* kErrorDomain = "QZNetworkErrorDomain";
    static constexpr int64_t kBadStatusCode = -1011;   // status outside 200 to 299
    static constexpr int64_t kBadContentType = -1016;  // a content type that is not JSON

    // Exactly one of the two holds: an error, or a success whose value may be nothing (an
    // empty body, or a body of one space).
    struct Result {
        std::optional<platform::Error> error;
        platform::Value value;
    };

    // In this order: a transport error is passed on unchanged; a status outside 200 to 299
    // gives kBadStatusCode; a media type other than "application/json", "text/json",
    // "text/javascript" or "text/html" gives kBadContentType (no "Content-Type" counts as
    // "application/octet-stream"); an empty or single-space body succeeds with nothing; any
    // other body must be UTF-8 JSON whose top level is an object or a list, else the parser's
    // error.
    static Result read(const platform::HttpOutcome& outcome);
};

}  // namespace tirel
