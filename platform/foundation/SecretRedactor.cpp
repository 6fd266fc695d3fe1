#include "platform/foundation/SecretRedactor.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>

#include "platform/foundation/MultiPatternMatcher.h"

namespace tirel::platform {

namespace {

// A range of the original text, [start, end).
struct Range {
    size_t start = 0;
    size_t end = 0;
};

// A reading of the text: each byte it yields, with the offset in the original text at which
// the escape (or plain byte) it came from starts. `from` has one entry more than `bytes`, the
// end of the original text, so that each piece ends where the next one starts.
struct Reading {
    std::string bytes;
    std::unique_ptr<uint32_t[]> from;  // offsets: blot() takes texts under 4 GiB only
};

// The original text as a reading, without a copy.
struct Plain {
    std::string_view text;
    size_t size() const { return text.size(); }
    unsigned char at(size_t i) const { return static_cast<unsigned char>(text[i]); }
    size_t from(size_t i) const { return i; }
};

struct Decoded {
    const Reading& reading;
    size_t size() const { return reading.bytes.size(); }
    unsigned char at(size_t i) const { return static_cast<unsigned char>(reading.bytes[i]); }
    size_t from(size_t i) const { return reading.from[i]; }
};

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of four hex digits at `i`, or -1.
template <class In>
long hex4(const In& in, size_t i) {
    if (i + 4 > in.size()) return -1;
    long value = 0;
    for (size_t k = i; k < i + 4; ++k) {
        const int digit = hexValue(in.at(k));
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Writes a reading; no escape yields more bytes than it is written with, so the input's size
// is room enough.
class Writer {
public:
    explicit Writer(size_t capacity)
        : bytes_(std::make_unique_for_overwrite<char[]>(capacity)),
          from_(std::make_unique_for_overwrite<uint32_t[]>(capacity + 1)) {}
    void put(unsigned char byte, size_t from) {
        bytes_[size_] = static_cast<char>(byte);
        from_[size_++] = static_cast<uint32_t>(from);
    }
    // A code point below U+110000 that is no surrogate, as UTF-8.
    void putCodePoint(uint32_t point, size_t from) {
        if (point < 0x80) {
            put(static_cast<unsigned char>(point), from);
        } else if (point < 0x800) {
            put(static_cast<unsigned char>(0xC0 | (point >> 6)), from);
            put(static_cast<unsigned char>(0x80 | (point & 0x3F)), from);
        } else if (point < 0x10000) {
            put(static_cast<unsigned char>(0xE0 | (point >> 12)), from);
            put(static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F)), from);
            put(static_cast<unsigned char>(0x80 | (point & 0x3F)), from);
        } else {
            put(static_cast<unsigned char>(0xF0 | (point >> 18)), from);
            put(static_cast<unsigned char>(0x80 | ((point >> 12) & 0x3F)), from);
            put(static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F)), from);
            put(static_cast<unsigned char>(0x80 | (point & 0x3F)), from);
        }
    }
    Reading finish(size_t end) {
        from_[size_] = static_cast<uint32_t>(end);
        return Reading{std::string(bytes_.get(), size_), std::move(from_)};
    }

private:
    std::unique_ptr<char[]> bytes_;
    std::unique_ptr<uint32_t[]> from_;
    size_t size_ = 0;
};

// Every "%" with two hex digits, in either letter case, read as its byte.
template <class In>
Reading percentDecoded(const In& in) {
    Writer out(in.size());
    for (size_t i = 0; i < in.size();) {
        if (in.at(i) == '%' && i + 2 < in.size() && hexValue(in.at(i + 1)) >= 0 && hexValue(in.at(i + 2)) >= 0) {
            out.put(static_cast<unsigned char>(hexValue(in.at(i + 1)) * 16 + hexValue(in.at(i + 2))), in.from(i));
            i += 3;
        } else {
            out.put(in.at(i), in.from(i));
            ++i;
        }
    }
    return out.finish(in.from(in.size()));
}

// The byte of a JSON short escape "\x", or 0.
unsigned char shortEscape(unsigned char c) {
    switch (c) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return 0;
    }
}

// The escapes of a JSON string read as the characters they stand for; a broken escape (a lone
// surrogate, too few hex digits) stays as it is written.
template <class In>
Reading jsonDecoded(const In& in) {
    Writer out(in.size());
    const size_t n = in.size();
    for (size_t i = 0; i < n;) {
        const size_t from = in.from(i);
        if (in.at(i) == '\\' && i + 1 < n) {
            if (const unsigned char c = shortEscape(in.at(i + 1))) {
                out.put(c, from);
                i += 2;
                continue;
            }
            const long unit = in.at(i + 1) == 'u' ? hex4(in, i + 2) : -1;
            if (unit >= 0 && (unit < 0xD800 || unit > 0xDFFF)) {
                out.putCodePoint(static_cast<uint32_t>(unit), from);
                i += 6;
                continue;
            }
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 7 < n && in.at(i + 6) == '\\' && in.at(i + 7) == 'u') {
                const long low = hex4(in, i + 8);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    out.putCodePoint(static_cast<uint32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)), from);
                    i += 12;
                    continue;
                }
            }
        }
        out.put(in.at(i), from);
        ++i;
    }
    return out.finish(in.from(n));
}

bool holds(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

// Finds the secrets in a reading and adds the ranges of the original text that they cover to
// `covered`, which stays sorted by start, with ranges that overlap or touch joined. The reading
// is searched with `exact` as it is and, when given, with `plusIsSpace` where "+" and a space
// are one.
template <class In>
void collect(const In& in, const MultiPatternMatcher* exact, const MultiPatternMatcher* plusIsSpace,
             std::vector<Range>& covered) {
    MultiPatternMatcher::State state = 0, folded = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char byte = in.at(i);
        size_t length = 0;
        if (exact) {
            state = exact->next(state, byte);
            length = exact->longestMatch(state);
        }
        if (plusIsSpace) {
            folded = plusIsSpace->next(folded, byte == '+' ? ' ' : byte);
            length = std::max(length, plusIsSpace->longestMatch(folded));
        }
        if (length == 0) continue;
        // The escape that yielded the last byte ends where the next escape starts; the bytes of
        // one escape (a \u escape's UTF-8) share their start.
        size_t last = i + 1;
        while (last < in.size() && in.from(last) == in.from(i)) ++last;
        Range range{in.from(i + 1 - length), in.from(last)};
        // Ends only grow; a start may reach back over earlier ranges.
        while (!covered.empty() && range.start <= covered.back().end) {
            range.start = std::min(range.start, covered.back().start);
            range.end = std::max(range.end, covered.back().end);
            covered.pop_back();
        }
        covered.push_back(range);
    }
}

// The union of two lists of ranges sorted by start, in which ranges that overlap or touch are
// joined.
std::vector<Range> unite(const std::vector<Range>& a, const std::vector<Range>& b) {
    std::vector<Range> all;
    all.reserve(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(all),
               [](const Range& x, const Range& y) { return x.start < y.start; });
    std::vector<Range> joined;
    for (const Range& range : all) {
        if (!joined.empty() && range.start <= joined.back().end) {
            joined.back().end = std::max(joined.back().end, range.end);
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

}  // namespace

SecretRedactor::SecretRedactor() { rebuild(); }
SecretRedactor::~SecretRedactor() = default;
SecretRedactor::SecretRedactor(const SecretRedactor&) = default;
SecretRedactor& SecretRedactor::operator=(const SecretRedactor&) = default;

bool SecretRedactor::add(std::string_view secret) {
    if (secret.size() < kMinLength) return false;
    if (std::find(secrets_.begin(), secrets_.end(), secret) != secrets_.end()) return false;
    secrets_.emplace_back(secret);
    rebuild();
    return true;
}

void SecretRedactor::rebuild() {
    std::vector<std::string> folded = secrets_;
    for (auto& secret : folded) std::replace(secret.begin(), secret.end(), '+', ' ');
    exact_ = std::make_shared<const MultiPatternMatcher>(secrets_);
    spaceFolded_ = std::make_shared<const MultiPatternMatcher>(folded);
}

std::string SecretRedactor::blot(std::string_view text) const {
    if (exact_->empty()) return std::string(text);
    // No log line comes near this; the offsets of a reading would not hold it.
    if (text.size() >= std::numeric_limits<uint32_t>::max())
        return "(" + std::to_string(text.size()) + " bytes, too long to be searched for secrets)";

    // Each reading once, those that the text cannot hold left out. Percent-escaped JSON, and
    // a mixture of percent and JSON escapes, are read as JSON once the percent escapes are read.
    std::vector<Range> covered;
    const bool percent = holds(text, '%'), plus = holds(text, '+'), json = holds(text, '\\');
    collect(Plain{text}, exact_.get(), plus && !percent ? spaceFolded_.get() : nullptr, covered);
    std::vector<Range> found;
    auto join = [&covered, &found] {
        if (!found.empty()) covered = unite(covered, found);
        found.clear();
    };
    if (percent) {
        const Reading unescaped = percentDecoded(Plain{text});
        collect(Decoded{unescaped}, nullptr, spaceFolded_.get(), found);
        join();
        if (holds(unescaped.bytes, '\\')) {
            collect(Decoded{jsonDecoded(Decoded{unescaped})}, nullptr, spaceFolded_.get(), found);
            join();
        }
    }
    if (json) {
        const Reading unescaped = jsonDecoded(Plain{text});
        collect(Decoded{unescaped}, exact_.get(), holds(unescaped.bytes, '+') ? spaceFolded_.get() : nullptr, found);
        join();
    }
    if (covered.empty()) return std::string(text);

    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (const Range& range : covered) {
        out.append(text, from, range.start - from);
        out.append(kBlot);
        from = range.end;
    }
    out.append(text, from, std::string_view::npos);
    return out;
}

}  // namespace tirel::platform
