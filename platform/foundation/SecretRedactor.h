#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tirel::platform {

class MultiPatternMatcher;

// Blots registered secrets out of a text, in every form in which the SDK's code and its peers
// write a text down:
// - as it is;
// - percent-escaped, with upper- or lower-case hex digits, a space also as "+";
// - JSON-escaped, with the short escapes (\" \\ \/ \b \f \n \r \t) and \u escapes in either
//   letter case (surrogate pairs for characters beyond U+FFFF);
// - JSON-escaped text percent-escaped once more, and percent escapes inside a JSON string;
// and any mixture of these escapes inside one occurrence. Every byte of the text that belongs
// to an occurrence of a secret, in any of these readings, is blotted: overlapping and adjacent
// occurrences, of one secret or of several, become a single kBlot, so no part of a secret
// stays visible. A "+" and a space count as the same character in the percent readings.
//
// The text is read as it stands and in each escaped reading that it can hold (only a text with
// "%" or "+" is read as percent-escaped, only one with "\" as JSON; the mixtures are read as
// JSON after the percent escapes), each reading with one automaton over all the secrets: time
// linear in the text's size, whatever the number of secrets. A value type; const functions are safe from any thread.
class SecretRedactor {
public:
    static constexpr std::string_view kBlot = "***";
    // Shorter texts are not registered, so that common words stay readable.
    static constexpr std::size_t kMinLength = 4;

    SecretRedactor();
    ~SecretRedactor();
    SecretRedactor(const SecretRedactor&);
    SecretRedactor& operator=(const SecretRedactor&);

    // Registers a secret; false when it is too short or already registered.
    bool add(std::string_view secret);
    // The text with every occurrence blotted. A text of 4 GiB or more is not searched: a note
    // of its length stands in its place.
    std::string blot(std::string_view text) const;

private:
    void rebuild();

    std::vector<std::string> secrets_;
    // Over the secrets as they are, and over them with "+" read as a space (the percent
    // readings); rebuilt by add(), shared by copies.
    std::shared_ptr<const MultiPatternMatcher> exact_;
    std::shared_ptr<const MultiPatternMatcher> spaceFolded_;
};

}  // namespace tirel::platform
