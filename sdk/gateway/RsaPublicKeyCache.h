#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sdk/gateway/RsaPublicKey.h"

namespace tirel {

// The parsed form of the last public-key text asked for, kept while that text stays the same:
// the envelope asks for the installed key several times per seal, and the gateway changes it
// rarely. A text that does not parse is remembered as such too. A value object; one thread at
// a time (an RsaPublicKey is not shared between threads, so each thread keeps its own).
class RsaPublicKeyCache {
public:
    // The key of `text`, parsed when the text differs from the last one; nullptr when it does
    // not parse (see RsaPublicKey::parse). Valid until the next call.
    const RsaPublicKey* get(std::string_view text);

private:
    bool filled_ = false;
    std::string text_;
    std::optional<RsaPublicKey> key_;
};

}  // namespace tirel
