#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace tirel::bench {

// The bare library's side of a pattern decoder: PCRE2 compiled and JIT-compiled once, with the
// flags, newline convention and match limit the platform's Regex uses, and one match data and
// JIT stack made up front. findAll() walks the matches as Regex::findAll does and only counts
// them and the bytes their groups cover. Not copyable; one thread at a time.
class BarePcre2 {
public:
    BarePcre2(std::string_view pattern, bool caseInsensitive, bool dotMatchesLineBreaks);
    BarePcre2(const BarePcre2&) = delete;
    BarePcre2& operator=(const BarePcre2&) = delete;
    ~BarePcre2();

    // The number of matches plus the bytes of their captured groups.
    size_t findAll(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tirel::bench
