#include "platform/foundation/Url.h"

#include <uriparser/Uri.h>

namespace tirel::platform {

namespace {
std::optional<std::string> rangeText(const UriTextRangeA& range) {
    if (!range.first) return std::nullopt;
    return std::string(range.first, range.afterLast);
}
}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    std::string owned(text);
    UriUriA uri;
    const char* errorPos = nullptr;
    if (uriParseSingleUriA(&uri, owned.c_str(), &errorPos) != URI_SUCCESS) return std::nullopt;

    Url url;
    url.text_ = owned;
    url.scheme_ = rangeText(uri.scheme);
    bool absolute = url.scheme_.has_value();
    if (uri.hostText.first) url.host_ = rangeText(uri.hostText);
    if (auto port = rangeText(uri.portText); port && !port->empty()) {
        try {
            url.port_ = std::stoi(*port);
        } catch (...) {
            url.port_.reset();
        }
    }
    // The path as written: "/" joined segments, with a leading "/" for an absolute path.
    std::string path;
    if (uri.absolutePath || (uri.hostText.first && uri.pathHead)) path = "/";
    for (const UriPathSegmentA* seg = uri.pathHead; seg; seg = seg->next) {
        path.append(seg->text.first, seg->text.afterLast);
        if (seg->next) path.push_back('/');
    }
    url.path_ = path;
    // uriparser gives no range for an empty query or fragment; read them from the text.
    if (auto q = owned.find('?'); q != std::string::npos && (owned.find('#') == std::string::npos || q < owned.find('#'))) {
        auto end = owned.find('#', q);
        url.query_ = owned.substr(q + 1, end == std::string::npos ? std::string::npos : end - q - 1);
    }
    if (auto f = owned.find('#'); f != std::string::npos) url.fragment_ = owned.substr(f + 1);
    uriFreeUriMembersA(&uri);
    if (!absolute) return std::nullopt;
    return url;
}

}  // namespace tirel::platform
