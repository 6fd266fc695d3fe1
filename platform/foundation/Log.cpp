#include "platform/foundation/Log.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tirel::platform {

namespace {

constexpr std::array<std::string_view, 10> kSecretKeys = {"password", "login_key", "token",    "sign",     "app_key",
                                                         "appkey",   "username",  "req_data", "res_data", "public_key"};
constexpr std::string_view kBlot = "***";

bool isKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Blots the value of key=value, "key":"value" and "key": value pairs whose key is secret.
std::string blotPairs(std::string text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        bool matched = false;
        if (isKeyChar(text[i]) && (i == 0 || !isKeyChar(text[i - 1]))) {
            for (auto key : kSecretKeys) {
                if (lower.compare(i, key.size(), key) != 0) continue;
                size_t j = i + key.size();
                if (j < text.size() && isKeyChar(text[j])) continue;
                size_t k = j;
                if (k < text.size() && text[k] == '"') ++k;
                while (k < text.size() && text[k] == ' ') ++k;
                if (k >= text.size() || (text[k] != '=' && text[k] != ':')) continue;
                ++k;
                while (k < text.size() && text[k] == ' ') ++k;
                bool quoted = k < text.size() && text[k] == '"';
                if (quoted) ++k;
                size_t end = k;
                while (end < text.size()) {
                    char c = text[end];
                    if (quoted ? c == '"' : (c == '&' || c == ' ' || c == '#' || c == ',' || c == '}' || c == '\n'))
                        break;
                    ++end;
                }
                out.append(text, i, k - i);
                out.append(kBlot);
                i = end;
                matched = true;
                break;
            }
        }
        if (!matched) out.push_back(text[i++]);
    }
    return out;
}

}  // namespace

Log::Log() : sink_([](std::string_view line) { std::fprintf(stderr, "[tirel] %.*s\n", int(line.size()), line.data()); }) {}

Log::Log(Sink sink) : sink_(std::move(sink)) {}

void Log::setSink(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void Log::addSecret(std::string_view secret) {
    if (secret.size() < 4) return;
    std::lock_guard lock(mutex_);
    if (std::find(secrets_.begin(), secrets_.end(), secret) == secrets_.end()) secrets_.emplace_back(secret);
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
    return blotPairs(std::move(text));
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
