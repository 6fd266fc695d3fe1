#include <tirel/platform/foundation/Log.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/foundation/Json.h"
#include "platform/foundation/Percent.h"
#include <tirel/platform/foundation/Value.h>

namespace tirel::platform {

namespace {

constexpr std::string_view kBlot = "***";

constexpr std::array<std::string_view, 20> kSecretKeySuffixes = {
    "password",  "passwd",     "pwd",       "token",      "sign",        "signature", "secret",
    "app_key",   "appkey",     "login_key", "loginkey",   "des_key",     "deskey",    "public_key",
    "publickey", "private_key", "username", "user_name", "req_data",    "res_data"};
// Quotes around keys and values: plain, JSON-escaped and percent-escaped.
constexpr std::array<std::string_view, 6> kQuotes = {"%5C%22", "%22", "%27", "\\\"", "\"", "'"};
constexpr std::array<std::string_view, 4> kSeparators = {"%3D", "%3A", "=", ":"};
// Escaped delimiters that end an unquoted value inside an escaped address or document.
constexpr std::array<std::string_view, 7> kEscapedEnds = {"%26", "%22", "%23", "%20", "%2C", "%7D", "%5C"};

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Case-insensitive (ASCII) test that `token` stands at `pos`.
bool startsAt(std::string_view text, size_t pos, std::string_view token) {
    if (pos > text.size() || text.size() - pos < token.size()) return false;
    for (size_t i = 0; i < token.size(); ++i)
        if (lowerAscii(text[pos + i]) != lowerAscii(token[i])) return false;
    return true;
}

template <size_t N>
std::string_view tokenAt(std::string_view text, size_t pos, const std::array<std::string_view, N>& tokens) {
    for (auto token : tokens)
        if (startsAt(text, pos, token)) return token;
    return {};
}

bool isSecretKey(std::string_view key) {
    std::string lower(key);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
    return std::any_of(kSecretKeySuffixes.begin(), kSecretKeySuffixes.end(),
                       [&](std::string_view suffix) { return std::string_view(lower).ends_with(suffix); });
}

size_t skipSpaces(std::string_view text, size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    return pos;
}

// Where a quoted value that starts at `pos` ends: at its closing quote, or at the end of the
// text when there is none.
size_t quotedEnd(std::string_view text, size_t pos, std::string_view quote) {
    for (size_t i = pos; i < text.size(); ++i) {
        if (quote == "\"" && text[i] == '\\') {
            ++i;  // an escaped character inside a JSON string
            continue;
        }
        if (startsAt(text, i, quote)) return i;
    }
    return text.size();
}

size_t unquotedEnd(std::string_view text, size_t pos) {
    constexpr std::string_view kEnds = " \t\r\n&#,;}])\"'<>\\";
    size_t i = pos;
    while (i < text.size() && kEnds.find(text[i]) == std::string_view::npos && tokenAt(text, i, kEscapedEnds).empty())
        ++i;
    return i;
}

// Blots the values of pairs whose key names a secret.
std::string blotPairs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (!isKeyChar(text[i])) {
            out.push_back(text[i++]);
            continue;
        }
        size_t keyEnd = i;
        while (keyEnd < text.size() && isKeyChar(text[keyEnd])) ++keyEnd;
        std::string_view key = text.substr(i, keyEnd - i);
        out.append(key);
        i = keyEnd;
        if (!isSecretKey(key)) continue;

        // key, optional closing quote of a quoted key, separator, optional opening quote
        size_t pos = keyEnd + tokenAt(text, keyEnd, kQuotes).size();
        pos = skipSpaces(text, pos);
        std::string_view separator = tokenAt(text, pos, kSeparators);
        if (separator.empty()) continue;
        pos = skipSpaces(text, pos + separator.size());
        std::string_view quote = tokenAt(text, pos, kQuotes);
        pos += quote.size();
        size_t valueEnd = quote.empty() ? unquotedEnd(text, pos) : quotedEnd(text, pos, quote);
        out.append(text, keyEnd, pos - keyEnd);
        if (valueEnd > pos) out.append(kBlot);  // an empty value stays visible as empty
        i = valueEnd;
    }
    return out;
}

// The forms in which a registered secret may stand in a message.
std::vector<std::string> secretForms(std::string_view secret) {
    std::string json = Json::write(Value(std::string(secret)));
    std::vector<std::string> forms = {std::string(secret), Percent::escapeComponent(secret),
                                      Percent::escapeSignedList(secret), json.substr(1, json.size() - 2)};
    return forms;
}

}  // namespace

Log::Log()
    : sink_([](std::string_view line) { std::fprintf(stderr, "[tirel] %.*s\n", int(line.size()), line.data()); }) {}

Log::Log(Sink sink) : sink_(std::move(sink)) {}

void Log::setSink(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void Log::addSecret(std::string_view secret) {
    if (secret.size() < 4) return;
    auto forms = secretForms(secret);
    std::lock_guard lock(mutex_);
    for (auto& form : forms) {
        if (std::find(secrets_.begin(), secrets_.end(), form) == secrets_.end()) secrets_.push_back(std::move(form));
    }
    // Longest first, so that a secret that contains another is blotted whole.
    std::stable_sort(secrets_.begin(), secrets_.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string Log::redact(std::string_view message) const {
    std::string text(message);
    {
        std::lock_guard lock(mutex_);
        for (const auto& secret : secrets_) {
            for (size_t pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos + kBlot.size()))
                text.replace(pos, secret.size(), kBlot);
        }
    }
    return blotPairs(text);
}

void Log::write(std::string_view message) {
    std::string line = redact(message);
    Sink sink;
    {
        std::lock_guard lock(mutex_);
        sink = sink_;
    }
    if (sink) sink(line);
}

}  // namespace tirel::platform
