#include "sdk/gateway/RsaPublicKeyCache.h"

namespace tirel {

const RsaPublicKey* RsaPublicKeyCache::get(std::string_view text) {
    if (!filled_ || text != text_) {
        // Forget the old key first: if the copy below throws, nothing stale is left behind.
        filled_ = false;
        key_.reset();
        text_.assign(text);
        key_ = RsaPublicKey::parse(text);
        filled_ = true;
    }
    return key_ ? &*key_ : nullptr;
}

}  // namespace tirel
