// Log redaction: no registered secret comes out of redact() in any form the log reads (as
// written; percent-escaped in either letter case, "+" for a space; JSON-escaped with short or
// \u escapes; percent-escaped JSON escapes; any mixture of these, character by character),
// wherever it stands and however its occurrences overlap. Byte 0 chooses the property:
//
// even: one occurrence, as written or percent-escaped, spliced into the rest of the input at a
//   place bytes 1-2 choose. Neither the secret nor the text spliced in may come out. (Those
//   forms read the same whatever stands before them; a JSON escape does not: "\\u0051" is an
//   escaped backslash and the letters u0051.)
// odd: the rest of the input, stripped of every byte that secrets or escapes are made of, with
//   up to four occurrences spliced in, each a secret or two overlapping ones, each character in
//   a form of its own. Every byte of an occurrence must go, so none of the stripped bytes may
//   come out at all.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <tirel/platform/foundation/Log.h>

namespace {

// Secrets over a small alphabet of their own: letters none of which is a hex digit, a space, a
// "+", a solidus, a quote and characters of two, three and four UTF-8 bytes. The first overlaps
// itself; the second and third share "XZ/V".
const std::array<std::string, 4> kSecrets = {
    "QQQQJQQQQ",
    "QJKW XZ/V",
    "XZ/V\"W+\xc3\xa9",
    "\xe7\x8e\xa9\xf0\x9f\x98\x80KJQ",
};

bool isSecretByte(unsigned char c) {
    return c >= 0x80 || std::string_view("QJKWXZV /\"+%\\").find(static_cast<char>(c)) != std::string_view::npos;
}

// A secret, or two whose overlap is written once: kSecrets[first] then kSecrets[second] without
// its first `shared` bytes.
struct Occurrence {
    size_t first;
    size_t second;
    size_t shared;
};

std::vector<Occurrence> occurrences() {
    std::vector<Occurrence> all;
    for (size_t i = 0; i < kSecrets.size(); ++i) {
        all.push_back({i, i, kSecrets[i].size()});
        for (size_t j = 0; j < kSecrets.size(); ++j) {
            const std::string& a = kSecrets[i];
            const std::string& b = kSecrets[j];
            for (size_t k = 1; k < std::min(a.size(), b.size()); ++k) {
                // Whole characters only: a UTF-8 continuation byte does not start one.
                if ((static_cast<unsigned char>(b[k]) & 0xC0) == 0x80) continue;
                if (a.compare(a.size() - k, k, b, 0, k) == 0) all.push_back({i, j, k});
            }
        }
    }
    return all;
}

std::string textOf(const Occurrence& occurrence) {
    return kSecrets[occurrence.first] + kSecrets[occurrence.second].substr(occurrence.shared);
}

// Decodes the UTF-8 character at `i` (the secrets are valid UTF-8); `length` its bytes.
uint32_t codePoint(const std::string& text, size_t i, size_t& length) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (byte(0) < 0x80) return length = 1, byte(0);
    if (byte(0) < 0xE0) return length = 2, ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    if (byte(0) < 0xF0) return length = 3, ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    length = 4;
    return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
}

std::string hex(unsigned value, int digits, bool upper) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, upper ? "%0*X" : "%0*x", digits, value);
    return buffer;
}

std::string jsonEscape(uint32_t point, bool upper, const std::string& backslash) {
    if (point < 0x10000) return backslash + "u" + hex(point, 4, upper);
    const uint32_t high = 0xD800 + ((point - 0x10000) >> 10), low = 0xDC00 + ((point - 0x10000) & 0x3FF);
    return backslash + "u" + hex(high, 4, upper) + backslash + "u" + hex(low, 4, upper);
}

// One character in form `form`: 0 as written, 1 and 2 percent-escaped in upper and lower case,
// 3 "+" for a space (else as written), 4 and 5 \u-escaped in upper and lower case, 6 a JSON
// short escape where there is one (else \u), 7 a \u escape whose backslash is percent-escaped.
// Forms 0 to 3 are the percent ones.
std::string written(const std::string& text, size_t i, size_t& length, unsigned form) {
    const uint32_t point = codePoint(text, i, length);
    const std::string plain = text.substr(i, length);
    switch (form) {
        case 1:
        case 2: {
            std::string out;
            for (unsigned char c : plain) out += "%" + hex(c, 2, form == 1);
            return out;
        }
        case 3: return point == ' ' ? "+" : plain;
        case 4:
        case 5: return jsonEscape(point, form == 4, "\\");
        case 6:
            if (point == '"') return "\\\"";
            if (point == '/') return "\\/";
            return jsonEscape(point, true, "\\");
        case 7: return jsonEscape(point, false, "%5C");
        default: return plain;
    }
}

// The occurrence's text with each character in a form drawn from `seed` among the first
// `forms` forms.
std::string inForms(const std::string& text, uint32_t seed, unsigned forms) {
    std::string out;
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0, length = 0; i < text.size(); i += length) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out += written(text, i, length, state % forms);
    }
    return out;
}

const tirel::platform::Log& log() {
    static const tirel::platform::Log* const made = [] {
        auto* log = new tirel::platform::Log([](std::string_view) {});  // lives as long as the process
        for (const auto& secret : kSecrets) log->addSecret(secret);
        return log;
    }();
    return *made;
}

// Property of even inputs.
void spliceOne(const uint8_t* data, size_t size) {
    if (size < 5) return;
    const std::string& secret = kSecrets[data[1] % kSecrets.size()];
    const std::string form = inForms(secret, data[4], 4);
    std::string message(reinterpret_cast<const char*>(data) + 5, size - 5);
    (void)log().redact(message);
    message.insert((data[2] | size_t{data[3]} << 8) % (message.size() + 1), form);
    const std::string out = log().redact(message);
    if (out.find(secret) != std::string::npos || out.find(form) != std::string::npos) std::abort();
}

// Property of odd inputs.
void spliceMany(const uint8_t* data, size_t size) {
    static const std::vector<Occurrence> kOccurrences = occurrences();
    // With four occurrences of at most 208 bytes and the pairs' blots, the message stays under
    // the length at which it is cut (whose note holds spaces).
    constexpr size_t kMaxText = 600;
    if (size < 2) return;
    const size_t count = std::min<size_t>(data[1] % 5, (size - 2) / 4);
    const uint8_t* spec = data + 2;
    std::string text;
    for (const uint8_t* c = spec + 4 * count; c < data + size && text.size() < kMaxText; ++c)
        if (!isSecretByte(*c)) text.push_back(static_cast<char>(*c));

    struct Splice {
        size_t at;
        std::string text;
    };
    std::vector<Splice> splices;
    for (size_t k = 0; k < count; ++k, spec += 4) {
        const Occurrence& occurrence = kOccurrences[spec[0] % kOccurrences.size()];
        splices.push_back({(spec[1] | size_t{spec[2]} << 8) % (text.size() + 1), inForms(textOf(occurrence), spec[3], 8)});
    }
    // Spliced between the stripped bytes only, never into one another.
    std::stable_sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.at < b.at; });
    std::string message;
    size_t from = 0;
    for (const auto& splice : splices) {
        message.append(text, from, splice.at - from);
        message += splice.text;
        from = splice.at;
    }
    message.append(text, from);
    const std::string out = log().redact(message);
    for (unsigned char c : out)
        if (isSecretByte(c)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] & 1) {
        spliceMany(data, size);
    } else {
        spliceOne(data, size);
    }
    return 0;
}
