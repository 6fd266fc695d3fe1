/*
 * Checks the signature that closes an `&`-separated list of name=value pairs. check() cuts the
 * signature off, finds the app's key through entries(), rebuilds the text as it was before
 * escaping, appends the key and compares the MD5 digest. addApp() and check() share the key map
 * under one mutex, and an app has to be added before its lists can pass.
 */
#include <tirel/sandbox/SignedListVerifier.h>

#include <mbedtls/md5.h>

#include <optional>
#include <vector>

#include <tirel/platform/foundation/Percent.h>
#include "platform/foundation/Text.h"

namespace tirel::sandbox {

namespace {

constexpr std::string_view kSignMark = "&sign=";
constexpr std::string_view kRoleName = "role_name=";
constexpr std::string_view kUserName = "username=";
constexpr std::string_view kPassword = "password=";

}  // namespace

void SignedListVerifier::addApp(const std::string& appId, const std::string& appKey) {
    std::lock_guard lock(mutex_);
    appKeys_[appId] = appKey;
}

SignedListVerifier::Outcome SignedListVerifier::check(std::string_view list, Carrier carrier) const {
    // Cuts at the last mark: `app_id=7&a=1&sign=ab` gives the signed part `app_id=7&a=1` and the
    // sign `ab`. A further `&` after the sign is refused, because what follows it would not be
    // covered by the signature.
    const size_t mark = list.rfind(kSignMark);
    if (mark == std::string_view::npos) return Outcome::MissingSignature;
    const std::string_view sign = list.substr(mark + kSignMark.size());
    if (sign.empty() || sign.find('&') != std::string_view::npos) return Outcome::MissingSignature;
    const std::string_view signedPart = list.substr(0, mark);

    std::optional<std::string> appKey;
    {
        const auto values = entries(signedPart);
        const auto appId = values.find("app_id");
        // The key is copied out under the lock, so the hashing below runs without holding it.
        std::lock_guard lock(mutex_);
        if (appId != values.end())
            if (const auto key = appKeys_.find(appId->second); key != appKeys_.end()) appKey = key->second;
    }
    if (!appKey) return Outcome::UnknownApp;

    // The role name travels escaped but was signed as typed; in a page's address so do the
    // user name and the password.
    const auto typed = [carrier](const std::string& piece) -> std::optional<std::string_view> {
        if (piece.starts_with(kRoleName)) return kRoleName;
        if (carrier != Carrier::pageAddress) return std::nullopt;
        if (piece.starts_with(kUserName)) return kUserName;
        if (piece.starts_with(kPassword)) return kPassword;
        return std::nullopt;
    };
    std::string text;
    bool first = true;
    // Unescaping comes after the split, so a `%26` inside a role name cannot be taken for a
    // separator. With the key `K`, `app_id=7&role_name=A%20B` is hashed as `app_id=7&role_name=A
    // B&K`; the order of the pieces is kept.
    for (std::string& piece : platform::Text::split(signedPart, '&')) {
        if (const auto key = typed(piece)) {
            const auto raw = platform::Percent::decodeUtf8(std::string_view(piece).substr(key->size()));
            if (!raw) return Outcome::BadEscapedValue;
            piece = std::string(*key) + *raw;
        }
        if (!first) text += '&';
        text += piece;
        first = false;
    }
    text += '&';
    text += *appKey;
    return md5Hex(text) == sign ? Outcome::Valid : Outcome::WrongSignature;
}

// Splits at the first `=` and leaves values escaped. A piece without `=` gets an empty value, and
// emplace() keeps the first of two equal names.
std::map<std::string, std::string> SignedListVerifier::entries(std::string_view list) {
    std::map<std::string, std::string> values;
    if (list.empty()) return values;
    for (const std::string& piece : platform::Text::split(list, '&')) {
        const size_t equals = piece.find('=');
        if (equals == std::string::npos)
            values.emplace(piece, std::string());
        else
            values.emplace(piece.substr(0, equals), piece.substr(equals + 1));
    }
    return values;
}

// Writes the high half of each byte first, in lower case; check() compares exactly, so an
// upper-case sign does not match.
std::string SignedListVerifier::md5Hex(std::string_view text) {
    unsigned char digest[16];
    mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : digest) {
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 15]);
    }
    return out;
}

const char* SignedListVerifier::describe(Outcome outcome) {
    switch (outcome) {
        case Outcome::Valid: return "valid";
        case Outcome::MissingSignature: return "missing signature";
        case Outcome::UnknownApp: return "unknown app_id";
        case Outcome::BadEscapedValue: return "an escaped value (role_name, username, password) is not valid percent-encoded UTF-8";
        case Outcome::WrongSignature: return "wrong signature";
    }
    return "wrong signature";
}

}  // namespace tirel::sandbox
