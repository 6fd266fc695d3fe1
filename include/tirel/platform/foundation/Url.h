#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tirel/export.h>

namespace tirel::platform {

// An absolute URL parsed with uriparser (RFC 3986), like the platform's URL type: invalid text
// (a space, a raw brace, a broken escape) or a relative reference gives no URL. The parts are
// given as the text carries them (still percent-encoded, "+" untouched); the scheme and the
// host keep their letter case. A value type; callable from any thread.
class TIREL_EXPORT Url {
public:
    // The URL the text is; nothing for invalid text or a relative reference.
    static std::optional<Url> parse(std::string_view text);
    // The query() of the URL the text is, as a view into the text: for a reader that needs
    // nothing else, with no part copied. Nothing when the text is no URL or has no "?".
    static std::optional<std::string_view> queryOf(std::string_view text);

    // The text the URL was parsed from, unchanged.
    const std::string& absoluteString() const { return text_; }
    // Always present on a parsed URL (a relative reference does not parse).
    const std::optional<std::string>& scheme() const { return scheme_; }
    // Nothing when the URL has no authority or an empty host ("file:///x"); an IPv6 host comes
    // without its brackets.
    const std::optional<std::string>& host() const { return host_; }
    // Nothing when there is no port or it does not fit an int.
    const std::optional<int>& port() const { return port_; }
    // From the end of the authority (or of "scheme:") to the first "?" or "#"; may be empty.
    const std::string& path() const { return path_; }
    // After the first "?" and before any "#"; nothing when there is no "?", empty for "x://h?".
    const std::optional<std::string>& query() const { return query_; }
    // After the first "#"; nothing when there is no "#".
    const std::optional<std::string>& fragment() const { return fragment_; }

private:
    std::string text_;
    std::optional<std::string> scheme_, host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_, fragment_;
};

}  // namespace tirel::platform
