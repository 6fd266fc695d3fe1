#include <tirel/platform/foundation/UserDefaults.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <system_error>

namespace tirel::platform {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The shortest "%.Ng" form (N at most 17) that reads back as the same number; written without
// the C library's locale, so a host that changed the decimal separator still gets "0.5".
std::string realAsText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    for (int precision = 1; precision <= 17; ++precision) {
        auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
        std::string text(buffer, written.ptr);
        double back = 0;
        auto read = std::from_chars(text.data(), text.data() + text.size(), back);
        if (read.ec == std::errc() && back == value) return text;
    }
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, written.ptr);
}

// strtod in the "C" locale: the decimal separator is always ".". Overflow gives ±HUGE_VAL and
// underflow 0 or a subnormal, as the platform's reading does.
double decimalAsDouble(const std::string& decimal) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));  // never freed
    if (cLocale == locale_t(0)) {
        double value = 0;
        std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
        return value;
    }
    return strtod_l(decimal.c_str(), nullptr, cLocale);
}

}  // namespace

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value) return std::nullopt;
    if (const auto* text = value->text()) return *text;
    if (const auto* integer = value->integer()) return std::to_string(*integer);
    if (const auto* real = value->real()) return realAsText(*real);
    if (const auto* boolean = value->boolean()) return std::string(*boolean ? "1" : "0");
    return std::nullopt;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value) return 0;
    if (const auto* text = value->text()) return textAsDouble(*text);
    if (auto number = value->numberValue()) return *number;
    if (const auto* boolean = value->boolean()) return *boolean ? 1 : 0;
    return 0;
}

double UserDefaults::textAsDouble(const std::string& text) {
    const size_t size = text.size();
    size_t i = 0;
    while (i < size && isSpace(text[i])) ++i;
    const size_t start = i;
    if (i < size && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < size && isDigit(text[i])) ++i, ++digits;
    if (i < size && text[i] == '.') {
        ++i;
        while (i < size && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    size_t end = i;
    // An exponent counts only when digits follow it: "2e" and "2e+" read as 2.
    if (i < size && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < size && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < size && isDigit(text[j])) {
            while (j < size && isDigit(text[j])) ++j;
            end = j;
        }
    }
    return decimalAsDouble(text.substr(start, end - start));
}

}  // namespace tirel::platform
