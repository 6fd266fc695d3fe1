// The reply URL with which the wallet app reopens the game after a payment. The input is the
// reply's query text; the target writes it into a reply URL (escaping what a URL cannot carry,
// "+" and the other query characters left as they are), so that decoding must give back that
// text and read it as a plain reading of the rules written here does:
// - not UTF-8, a JSON list, a "memo" that is no object, a "ResultStatus" that is no text: the
//   undecodable result;
// - a JSON object: its "memo" (nothing without one);
// - else the pairs key={value}: a key of word characters, the shortest value of one character or
//   more, without line breaks, that a "}" ends where ";" or the end of the text follows ("$" also
//   before a line break that ends the text), each search from where the last match ended; in
//   ASCII only, since word characters beyond it are Unicode's;
// and "ResultStatus" becomes "resultStatus". Byte 0 chooses the host ("fendix" is the reply's,
// letter case counting), a path and a fragment, none of which changes the result.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tirel/platform/foundation/Json.h>
#include "platform/foundation/Utf8.h"
#include "sdk/pay/ReplyDecoder.h"

namespace {

using tirel::ReplyDecoder;
using tirel::platform::Value;

void check(bool holds) {
    if (!holds) std::abort();
}

std::string inQuery(std::string_view text) {
    static constexpr std::string_view kKept = "-._~!$&'()*+,;=:@/?";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            kKept.find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            out += {'%', kHex[c >> 4], kHex[c & 15]};
        }
    }
    return out;
}

bool isWord(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }
bool isLineBreak(char c) { return c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// "(\w+)=\{(.+?)(?=\}(;|$))" over ASCII text, every match in turn.
Value modelPairs(const std::string& t) {
    const size_t n = t.size();
    // "$" at `i`: the end, or before a line break (or CR LF) that ends the text.
    auto endsAt = [&](size_t i) {
        return i == n || (i + 1 == n && isLineBreak(t[i])) || (i + 2 == n && t[i] == '\r' && t[i + 1] == '\n');
    };
    // From the right: where each word run ends, the next "}" that may end a value, the next line break.
    std::vector<size_t> wordEnd(n + 1, n), close(n + 2, n), lineBreak(n + 1, n);
    for (size_t i = n; i-- > 0;) {
        wordEnd[i] = isWord(t[i]) ? (i + 1 < n && isWord(t[i + 1]) ? wordEnd[i + 1] : i + 1) : i;
        close[i] = t[i] == '}' && ((i + 1 < n && t[i + 1] == ';') || endsAt(i + 1)) ? i : close[i + 1];
        lineBreak[i] = isLineBreak(t[i]) ? i : lineBreak[i + 1];
    }
    Value pairs = Value::dict({});
    for (size_t s = 0; s < n;) {
        const size_t k = wordEnd[s];
        const size_t value = k + 2;
        if (k > s && value + 1 <= n && t[k] == '=' && t[k + 1] == '{') {
            const size_t end = close[value + 1];
            if (end < n && end <= lineBreak[value]) {
                pairs.set(t.substr(s, k - s), t.substr(value, end - value));
                s = end;  // the look-ahead takes nothing
                continue;
            }
        }
        ++s;
    }
    return pairs;
}

Value modelResult(const std::string& text) {
    if (!tirel::platform::Utf8::isValid(text)) return ReplyDecoder::undecodableResult();
    Value result;
    if (auto json = tirel::platform::Json::parse(text, tirel::platform::Json::TopLevel::ContainerOnly)) {
        if (!json->isDict()) return ReplyDecoder::undecodableResult();
        result = (*json)["memo"];
        if (result.isNothing()) return result;
        if (!result.isDict()) return ReplyDecoder::undecodableResult();
    } else {
        result = modelPairs(text);
    }
    if (result.has("ResultStatus")) {
        const std::string* status = result["ResultStatus"].text();
        if (!status) return ReplyDecoder::undecodableResult();
        const std::string kept = *status;
        result.remove("ResultStatus");
        result.set("resultStatus", kept);
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool replyHost = !(data[0] & 1);
    const std::string url = std::string("zbrdemo://") + (replyHost ? "fendix" : "Fendix") + (data[0] & 2 ? "/pay" : "") +
                            "?" + inQuery(text) + (data[0] & 4 ? "#done" : "");
    check(ReplyDecoder::isReplyUrl(url) == replyHost);
    const Value result = ReplyDecoder::resultOfReply(url);
    // A result is a dictionary, or nothing for a JSON reply without "memo".
    check(result.isNothing() || result.isDict());
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || tirel::platform::Json::parse(text, tirel::platform::Json::TopLevel::ContainerOnly) ||
        !tirel::platform::Utf8::isValid(text))
        check(result == modelResult(text));
    return 0;
}
