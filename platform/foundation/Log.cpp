#include <tirel/platform/foundation/Log.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/foundation/SecretRedactor.h"
#include "platform/foundation/UtcTime.h"

namespace tirel::platform {

namespace {

constexpr std::string_view kBlot = SecretRedactor::kBlot;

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

// Cuts a text after `limit` bytes, at the start of a character, and says how much was cut.
std::string cut(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    const size_t dropped = text.size() - end;
    text.resize(end);
    return text + "... (" + std::to_string(dropped) + " more bytes)";
}

}  // namespace

Log::Log() : Log(EntrySink([](const Entry& entry) {
                 const std::string line = format(entry);
                 std::fprintf(stderr, "[tirel] %.*s\n", int(line.size()), line.data());
             })) {}

// The redactor under the log's own name, so that its public header need not name it.
struct Log::Secrets : SecretRedactor {};

Log::Log(Sink sink) : secrets_(std::make_shared<const Secrets>()) { setSink(std::move(sink)); }

Log::Log(EntrySink sink) : sink_(std::move(sink)), secrets_(std::make_shared<const Secrets>()) {}

Log::~Log() = default;

void Log::setSink(Sink sink) {
    EntrySink entries;
    if (sink) entries = [sink = std::move(sink)](const Entry& entry) { sink(entry.message); };
    setSink(std::move(entries));
}

void Log::setSink(EntrySink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void Log::addSecret(std::string_view secret) {
    std::lock_guard lock(mutex_);
    // A new set for every secret: messages being redacted keep the set they started with.
    auto more = std::make_shared<Secrets>(*secrets_);
    if (more->add(secret)) secrets_ = std::move(more);
}

std::string Log::redact(std::string_view message) const {
    std::shared_ptr<const Secrets> secrets;
    {
        std::lock_guard lock(mutex_);
        secrets = secrets_;
    }
    return cut(blotPairs(secrets->blot(message)), kMaxMessageLength);
}

void Log::write(Level level, std::string_view message) {
    if (!isEnabled(level)) return;
    const auto time = std::chrono::system_clock::now();
    const Entry entry{level, time, redact(message)};
    EntrySink sink;
    {
        std::lock_guard lock(mutex_);
        sink = sink_;
    }
    if (sink) sink(entry);
}

std::string_view Log::nameOf(Level level) {
    switch (level) {
        case Level::Error: return "error";
        case Level::Warning: return "warning";
        case Level::Info: return "info";
        case Level::Debug: return "debug";
    }
    return "info";
}

std::string Log::format(const Entry& entry) {
    const UtcTime t = UtcTime::of(entry.time);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    return std::string(stamp) + " " + std::string(nameOf(entry.level)) + ": " + entry.message;
}

}  // namespace tirel::platform
