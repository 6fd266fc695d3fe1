#pragma once

#include <cstddef>
#include <memory>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tirel::platform {

// How a pattern is compiled (Regex::Options). Declared outside Regex so that it can be a
// default argument of Regex::compile.
struct RegexOptions {
    bool caseInsensitive = false;
    bool dotMatchesLineBreaks = false;  // "." also matches line breaks
};

// A compiled regular expression over PCRE2 with UTF and UCP (so \w is Unicode-aware, like the
// platform's ICU expressions), always JIT-compiled where the machine allows, with a match limit
// so that hostile input cannot hang the run loop. Every line break the platform knows (LF, CR,
// CRLF, VT, FF, NEL, U+2028, U+2029) ends a line for "." and "$"; "$" matches at the end of the
// text and before a line break that ends it. A value type: copies share the immutable compiled
// pattern, and any thread may match with it, also concurrently. Compiling costs far more than a
// search (the JIT compilation above all): a pattern used again is compiled once and kept. Each
// thread keeps one set of match buffers and JIT stack for all its searches.
class Regex {
public:
    using Options = RegexOptions;
    struct Match {
        size_t start = 0, end = 0;  // byte offsets of the whole match
        // groups[0] is the whole match, then one entry per capture group of the pattern, in
        // order; nothing for a group that took no part (an empty text for one that matched
        // nothing).
        std::vector<std::optional<std::string>> groups;
    };

    // One match as forEach() hands it over: views into the searched text, valid during the call
    // only. `groups` as in Match.
    struct MatchView {
        size_t start = 0, end = 0;
        std::span<const std::optional<std::string_view>> groups;
    };

    // Nothing when the pattern does not compile (or is not valid UTF-8).
    static std::optional<Regex> compile(std::string_view pattern, Options options = {});

    // All matches from left to right, each search starting where the previous match ended (an
    // empty match moves on by one character, never into the middle of one). Stops early, with
    // what was found, when a search hits the match limit; text that is not valid UTF-8 gives
    // no match. A moved-from Regex finds nothing.
    std::vector<Match> findAll(std::string_view text) const;
    // The matches of findAll(), handed to `visit` one at a time as they are found, without
    // copying any text. `visit` may search again, with this or any other Regex.
    void forEach(std::string_view text, const std::function<void(const MatchView&)>& visit) const;

    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    Regex(const Regex&);
    Regex& operator=(const Regex&);
    ~Regex();

private:
    struct Impl;
    explicit Regex(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> impl_;
};

}  // namespace tirel::platform
