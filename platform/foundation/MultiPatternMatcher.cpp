#include "platform/foundation/MultiPatternMatcher.h"

#include <algorithm>

namespace tirel::platform {

MultiPatternMatcher::MultiPatternMatcher(const std::vector<std::string>& patterns) {
    // 256 distinct bytes would need a 257th class for the bytes in none; then all share class
    // numbers with their byte and class 0 goes unused.
    std::array<bool, 256> used{};
    for (const auto& pattern : patterns)
        for (unsigned char byte : pattern) used[byte] = true;
    for (size_t byte = 0; byte < 256; ++byte)
        if (used[byte]) classOf_[byte] = static_cast<uint8_t>(width_++ % 256);
    if (width_ > 256) {
        for (size_t byte = 0; byte < 256; ++byte) classOf_[byte] = static_cast<uint8_t>(byte);
        width_ = 256;
    }

    // The trie, its edges in the table (0: no edge yet, since the start is nobody's child).
    transitions_.assign(width_, 0);
    longest_.assign(1, 0);
    for (const auto& pattern : patterns) {
        if (pattern.empty()) continue;
        State state = 0;
        for (unsigned char byte : pattern) {
            State& edge = transitions_[state * width_ + classOf_[byte]];
            if (edge == 0) {
                edge = static_cast<State>(longest_.size());
                longest_.push_back(0);
                transitions_.resize(transitions_.size() + width_, 0);  // invalidates `edge`
            }
            state = transitions_[state * width_ + classOf_[byte]];
        }
        longest_[state] = pattern.size();
    }

    // Breadth first, so that the state a failure leads to is complete before it is used: a
    // missing edge goes where the failure state's edge goes.
    std::vector<State> failure(longest_.size(), 0);
    std::vector<State> queue;
    queue.reserve(longest_.size());
    for (size_t c = 0; c < width_; ++c)
        if (const State child = transitions_[c]) queue.push_back(child);
    for (size_t head = 0; head < queue.size(); ++head) {
        const State state = queue[head];
        longest_[state] = std::max(longest_[state], longest_[failure[state]]);
        for (size_t c = 0; c < width_; ++c) {
            State& edge = transitions_[state * width_ + c];
            const State fallback = transitions_[failure[state] * width_ + c];
            if (edge == 0) {
                edge = fallback;
            } else {
                failure[edge] = fallback;
                queue.push_back(edge);
            }
        }
    }
}

}  // namespace tirel::platform
