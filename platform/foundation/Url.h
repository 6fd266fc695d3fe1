#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tirel::platform {

// An absolute URL parsed with uriparser (RFC 3986), like the platform's URL type: invalid text
// (a space, for instance) gives no URL. The parts are given as the text carries them
// (still percent-encoded); the host keeps its letter case. A value type.
class Url {
public:
    static std::optional<Url> parse(std::string_view text);

    const std::string& absoluteString() const { return text_; }
    const std::optional<std::string>& scheme() const { return scheme_; }
    const std::optional<std::string>& host() const { return host_; }
    const std::optional<int>& port() const { return port_; }
    const std::string& path() const { return path_; }
    // After the first "?" and before any "#"; nothing when there is no "?".
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

private:
    std::string text_;
    std::optional<std::string> scheme_, host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_, fragment_;
};

}  // namespace tirel::platform
