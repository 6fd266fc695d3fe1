#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tirel::platform {

// Finds, in one pass over a text, where any of a fixed set of byte strings ends (an
// Aho-Corasick automaton, turned into a table of transitions). The caller feeds the bytes one
// at a time through next(), starting from start(); after each byte, longestMatch() is the
// length of the longest pattern that ends with it (0 for none). The shorter patterns that end
// there lie inside that one, so a caller that blots what patterns cover needs no more.
// A text of n bytes takes n table look-ups. Building takes time and memory in proportion to the
// patterns' total length times the number of distinct bytes in them. Immutable once built: any
// thread, also concurrently.
class MultiPatternMatcher {
public:
    using State = uint32_t;

    // Empty patterns are left out; duplicates count once.
    explicit MultiPatternMatcher(const std::vector<std::string>& patterns);

    State start() const { return 0; }
    State next(State state, unsigned char byte) const { return transitions_[state * width_ + classOf_[byte]]; }
    std::size_t longestMatch(State state) const { return longest_[state]; }
    // Whether there is any pattern at all.
    bool empty() const { return longest_.size() == 1; }

private:
    // Bytes that no pattern holds share class 0; the others have a class each.
    std::array<uint8_t, 256> classOf_{};
    std::size_t width_ = 1;             // the number of classes
    std::vector<State> transitions_;    // width_ per state; state 0 is the start
    std::vector<std::size_t> longest_;  // per state: the longest pattern that ends there
};

}  // namespace tirel::platform
