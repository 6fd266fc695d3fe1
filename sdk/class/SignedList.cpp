/*
 * Builds the sorted text of a parameter list, and rebuilds it with some values escaped while
 * keeping the signature made over the raw ones.
 */
#include "sdk/class/SignedList.h"

#include <algorithm>

#include <tirel/platform/foundation/Percent.h>

namespace tirel {

namespace {
constexpr std::string_view kSignMark = "&sign=";
}  // namespace

std::string SignedList::sortedAndJoined(std::vector<std::string> entries) {
    // std::string compares as unsigned bytes: for UTF-8 that is the order of the character codes.
    std::sort(entries.begin(), entries.end());
    std::string joined;
    for (const auto& entry : entries) {
        if (!joined.empty()) joined.push_back('&');
        joined += entry;
    }
    return joined;
}

std::string SignedList::withEscapedValues(std::vector<std::string> entries, std::initializer_list<std::string_view> keys,
                                          std::string_view signedList) {
    for (std::string& entry : entries) {
        for (const std::string_view key : keys) {
            // The "=" must follow the key directly, so the key "role" leaves "role_name=x" alone;
            // the size test keeps that index in range.
            if (entry.size() > key.size() && entry.compare(0, key.size(), key) == 0 && entry[key.size()] == '=') {
                entry = std::string(key) + "=" + platform::Percent::escapeSignedList(std::string_view(entry).substr(key.size() + 1));
                break;
            }
        }
    }
    // Searched from the end, because a value may itself contain the mark. Without a mark no
    // signature is added.
    const size_t sign = signedList.rfind(kSignMark);
    return sortedAndJoined(std::move(entries)) + std::string(sign == std::string_view::npos ? "" : signedList.substr(sign));
}

}  // namespace tirel
