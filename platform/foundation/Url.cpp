#include <tirel/platform/foundation/Url.h>

#include <charconv>

#include <uriparser/Uri.h>

namespace tirel::platform {

namespace {

// Frees what uriparser allocated for a successfully parsed URI.
struct UriMembers {
    UriUriA* uri;
    ~UriMembers() { uriFreeUriMembersA(uri); }
};

bool hasRange(const UriTextRangeA& range) { return range.first && range.afterLast && range.first != range.afterLast; }

}  // namespace

std::optional<std::string_view> Url::queryOf(std::string_view text) {
    if (text.empty()) return std::nullopt;
    UriUriA uri;
    const char* errorPos = nullptr;
    if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPos) != URI_SUCCESS)
        return std::nullopt;
    UriMembers members{&uri};
    if (!hasRange(uri.scheme)) return std::nullopt;
    // Cut as parse() cuts it: after "scheme:", the fragment from the first "#" on, the query
    // after the first "?" before it.
    std::string_view rest = text.substr(static_cast<size_t>(uri.scheme.afterLast - uri.scheme.first) + 1);
    rest = rest.substr(0, rest.find('#'));
    const size_t question = rest.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    return rest.substr(question + 1);
}

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // The range form parses exactly `text`; a NUL byte inside it is invalid, not an end.
    UriUriA uri;
    const char* errorPos = nullptr;
    // On failure uriparser frees what it allocated itself.
    if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPos) != URI_SUCCESS)
        return std::nullopt;
    UriMembers members{&uri};
    if (!hasRange(uri.scheme)) return std::nullopt;

    Url url;
    url.text_ = std::string(text);
    url.scheme_ = std::string(uri.scheme.first, uri.scheme.afterLast);
    if (hasRange(uri.hostText)) url.host_ = std::string(uri.hostText.first, uri.hostText.afterLast);
    if (hasRange(uri.portText)) {
        int port = 0;
        auto [end, ec] = std::from_chars(uri.portText.first, uri.portText.afterLast, port);
        if (ec == std::errc() && end == uri.portText.afterLast) url.port_ = port;
    }

    // The text has passed the RFC 3986 grammar, so its parts can be cut by their delimiters:
    // the fragment starts at the first "#", the query at the first "?" before it, and the
    // authority (after "scheme://") runs to the first "/" of the path.
    std::string_view rest = text.substr(url.scheme_->size() + 1);
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment_ = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        url.query_ = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        auto slash = rest.find('/', 2);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    url.path_ = std::string(rest);
    return url;
}

}  // namespace tirel::platform
