#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <tirel/export.h>

namespace tirel::sandbox {

// Checks a signed parameter list the way the operator's server does: the list without its
// final "&sign=" entry, with the values that travel escaped but were signed as typed turned
// back into the raw text (the role name; in a page's address also the user name and the
// password), then "&" and the application key of its app_id; the lower-case hex MD5 of that
// must equal the sign. The list is checked as it was sent: the sender has already sorted it,
// and splitting and sorting again would break values that carry an unescaped "&".
// Safe from any thread; lives as long as its owner.
class TIREL_EXPORT SignedListVerifier {
public:
    // What a check finds: valid, or why not.
    enum class Outcome { Valid, MissingSignature, UnknownApp, BadEscapedValue, WrongSignature };
    // How the list travelled: in a page's address (its fragment, or the page's own requests
    // with it), or in the query of a request the SDK sends itself.
    enum class Carrier { pageAddress, request };

    // An application and its key.
    void addApp(const std::string& appId, const std::string& appKey);
    // Checks one list, as it was sent.
    Outcome check(std::string_view list, Carrier carrier = Carrier::pageAddress) const;

    // The list's entries split at "&" and at each entry's first "=", values as written (not
    // decoded); the first of repeated keys wins. An entry without "=" has the empty value.
    static std::map<std::string, std::string> entries(std::string_view list);
    static std::string md5Hex(std::string_view text);
    // A short English reason, for error replies.
    static const char* describe(Outcome outcome);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> appKeys_;
};

}  // namespace tirel::sandbox
