#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirel::platform {

// A compiled regular expression over PCRE2 with UTF and UCP (so \w is Unicode-aware, like the
// platform's ICU expressions), JIT-compiled, with a match limit so that hostile input cannot
// hang the run loop. Immutable after compilation; shareable across threads for matching.
class Regex {
public:
    struct Options {
        bool caseInsensitive = false;
        bool dotMatchesLineBreaks = false;
    };
    struct Match {
        size_t start = 0, end = 0;                      // byte offsets of the whole match
        std::vector<std::optional<std::string>> groups;  // groups[0] the whole match; nothing for a group that took no part
    };

    // Nothing when the pattern does not compile.
    static std::optional<Regex> compile(std::string_view pattern, Options options = {});

    // All matches from left to right, each search starting where the previous match ended (an
    // empty match moves on by one character). Stops early, with what was found, when the match
    // limit is hit or the text is not valid UTF-8 (then no match).
    std::vector<Match> findAll(std::string_view text) const;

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
