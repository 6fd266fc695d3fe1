// Every decoder of outside input on hostile texts of 1 KB to 2 MB: the shapes that make each
// decoder do the most work per byte (the most matches, pieces or entries, distinct keys, nested
// lists, or the longest failed searches). Each input is decoded once into fresh memory per
// iteration (see FreshMemory.h), as a game meets it: one reply, one command, in a process whose
// allocator has no pages of an earlier decode at hand. Each is measured next to the bare library
// doing the same work: PCRE2 JIT walking the same pattern over the same text, a plain
// std::string_view scan finding the same pieces, or simdjson reading the same JSON.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/gateway/GatewayRoute.h"
#include "sdk/gateway/ZobProcessor.h"

#include "bench/support/BarePcre2.h"
#include "bench/support/FreshMemory.h"
#include "bench/support/HostileInput.h"
#include "bench/support/MemoryHost.h"
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/Percent.h>
#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include "sdk/class/AutoLoginReply.h"
#include "sdk/class/SdkCommand.h"
#include "sdk/pay/NSStringQZEX.h"
#include "sdk/pay/ReplyDecoder.h"

namespace {

using tirel::bench::hostileInput;
using tirel::bench::kKiB;
using tirel::bench::numberedInput;

// 1 KB to 2 MB: from 256 KB to 2 MB the time should grow no more than the size does.
// (scripts/bench runs this program for 0.1 s per benchmark: the clock stops twice per call.)
void sizes(benchmark::internal::Benchmark* b) {
    for (long size : {kKiB, 64 * kKiB, 256 * kKiB, 1024 * kKiB, 2048 * kKiB}) b->Arg(size);
    b->Unit(benchmark::kMicrosecond);
}

size_t size(const benchmark::State& state) { return static_cast<size_t>(state.range(0)); }

// A benchmark's body: `work` on the input made for the state's size, once per iteration into
// fresh memory; the bytes processed count the input as asked for.
template <typename Work>
void measure(benchmark::State& state, const std::string& input, Work work) {
    tirel::bench::measureFresh(state, [&] { return work(input); });
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The baseline of a pattern decoder: PCRE2 JIT walking `pattern` over the same text.
void measurePattern(benchmark::State& state, const std::string& text, std::string_view pattern,
                    bool dotMatchesLineBreaks = true) {
    const tirel::bench::BarePcre2 bare(pattern, true, dotMatchesLineBreaks);
    measure(state, text, [&bare](const std::string& t) { return bare.findAll(t); });
}

// The number of pieces between separators, and the bytes of the longest: what a splitter finds.
size_t scanPieces(std::string_view text, char separator) {
    size_t pieces = 1, longest = 0, start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        longest = std::max(longest, at - start);
        ++pieces;
        start = at + 1;
    }
    return pieces + std::max(longest, text.size() - start);
}

// What `each` gives for every piece of the text between "&"s, added up.
template <typename Each>
size_t sumOverPieces(std::string_view text, Each each) {
    size_t sum = 0, start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        sum += each(text.substr(start, end - start));
        start = end + 1;
    }
    return sum;
}

// --- sdk:// command addresses --------------------------------------------------------------

constexpr std::string_view kPairsPattern = "([^&]+)=([^&]+)";
constexpr size_t kSetPrefix = std::string_view("sdk://set?").size();

// value(): the last "=value" of the address; the most matches come from "=a&" repeated.
std::string valueAddress(size_t n) { return hostileInput("sdk://pay=", "=a&", n); }

void SdkCommandValue(benchmark::State& state) {
    measure(state, valueAddress(size(state)), [](const std::string& a) { return tirel::SdkCommand::parse(a)->value(); });
}
BENCHMARK(SdkCommandValue)->Apply(sizes);

void SdkCommandValue_Bare(benchmark::State& state) { measurePattern(state, valueAddress(size(state)), "=([^&]+)"); }
BENCHMARK(SdkCommandValue_Bare)->Apply(sizes);

// queryPairs(): "a=b&" repeated gives the most pairs.
std::string pairsAddress(size_t n) { return hostileInput("sdk://set?", "a=b&", n); }

// The command and its pairs, which point into it: the command stays where it was made.
struct CommandPairs {
    std::unique_ptr<tirel::SdkCommand> command;
    std::optional<std::vector<tirel::SdkCommand::Pair>> pairs;
};

CommandPairs queryPairs(const std::string& address) {
    CommandPairs read{std::make_unique<tirel::SdkCommand>(std::move(*tirel::SdkCommand::parse(address))), {}};
    read.pairs = read.command->queryPairs();
    return read;
}

void SdkCommandPairs(benchmark::State& state) { measure(state, pairsAddress(size(state)), queryPairs); }
BENCHMARK(SdkCommandPairs)->Apply(sizes);

void SdkCommandPairs_Bare(benchmark::State& state) {
    measurePattern(state, pairsAddress(size(state)).substr(kSetPrefix), kPairsPattern);
}
BENCHMARK(SdkCommandPairs_Bare)->Apply(sizes);

// queryPairs() on a query without "=" until its very end: every start position fails only
// after a long scan, until the match limit ends the search.
std::string unpairedAddress(size_t n) { return hostileInput("sdk://set?", "a", n - 2, "=b"); }

void SdkCommandUnpaired(benchmark::State& state) { measure(state, unpairedAddress(size(state)), queryPairs); }
BENCHMARK(SdkCommandUnpaired)->Apply(sizes);

void SdkCommandUnpaired_Bare(benchmark::State& state) {
    measurePattern(state, unpairedAddress(size(state)).substr(kSetPrefix), kPairsPattern);
}
BENCHMARK(SdkCommandUnpaired_Bare)->Apply(sizes);

// loginValues(): every piece a key the pattern knows.
std::string loginAddress(size_t n) { return hostileInput("sdk://login?", "token=x&", n); }

void SdkCommandLogin(benchmark::State& state) {
    measure(state, loginAddress(size(state)),
            [](const std::string& a) { return tirel::SdkCommand::parse(a)->loginValues(); });
}
BENCHMARK(SdkCommandLogin)->Apply(sizes);

void SdkCommandLogin_Bare(benchmark::State& state) {
    measurePattern(state, loginAddress(size(state)), "(open_id|timestamp|token|login_key)=([^&]+)");
}
BENCHMARK(SdkCommandLogin_Bare)->Apply(sizes);

// --- js:// command texts -------------------------------------------------------------------

// The most commands: empty ones, each split at its apostrophes and tested against every prefix.
std::string emptyCommands(size_t n) { return hostileInput("", ";", n); }
// The most routing commands, of which only the last routes.
std::string routingCommands(size_t n) { return hostileInput("", "js://zobrel;", n); }
// One command of the most pieces.
std::string quotedCommand(size_t n) { return hostileInput("js://confirm", "'", n); }

void JsCommands(benchmark::State& state) {
    tirel::bench::installMemoryHost();
    const tirel::ZobProcessor processor;
    measure(state, emptyCommands(size(state)), [&processor](const std::string& t) { return processor.analyseJSCommand(t); });
}
BENCHMARK(JsCommands)->Apply(sizes);

void JsCommands_Bare(benchmark::State& state) {
    measure(state, emptyCommands(size(state)), [](const std::string& t) { return scanPieces(t, ';'); });
}
BENCHMARK(JsCommands_Bare)->Apply(sizes);

void JsRoutingCommands(benchmark::State& state) {
    tirel::bench::installMemoryHost();
    const tirel::ZobProcessor processor;
    measure(state, routingCommands(size(state)), [&processor](const std::string& t) { return processor.analyseJSCommand(t); });
}
BENCHMARK(JsRoutingCommands)->Apply(sizes);

void JsRoutingCommands_Bare(benchmark::State& state) {
    measure(state, routingCommands(size(state)), [](const std::string& t) { return scanPieces(t, ';'); });
}
BENCHMARK(JsRoutingCommands_Bare)->Apply(sizes);

void JsCommandPieces(benchmark::State& state) {
    measure(state, quotedCommand(size(state)), [](const std::string& t) { return tirel::ZobProcessor::processJSCommand(t); });
}
BENCHMARK(JsCommandPieces)->Apply(sizes);

// What deciding that the command has the wrong number of pieces takes: counting them.
void JsCommandPieces_Bare(benchmark::State& state) {
    measure(state, quotedCommand(size(state)), [](const std::string& t) { return std::count(t.begin(), t.end(), '\''); });
}
BENCHMARK(JsCommandPieces_Bare)->Apply(sizes);

// --- the cashier's query -------------------------------------------------------------------

std::string emptyQuery(size_t n) { return hostileInput("", "&", n); }
std::string pairQuery(size_t n) { return hostileInput("", "a=b&", n); }
std::string distinctQuery(size_t n) { return numberedInput("", "k", "=v&", n); }

// The number of pieces with exactly one "=": what the cashier's reading tests for each.
size_t scanSingleEquals(std::string_view text) {
    return sumOverPieces(text, [](std::string_view piece) -> size_t {
        const size_t equals = piece.find('=');
        return equals != std::string_view::npos && piece.find('=', equals + 1) == std::string_view::npos;
    });
}

tirel::platform::Value cashierResult(const std::string& query) {
    return tirel::ZobWapPayViewController::resultDicWithQuery(query);
}

void CashierQueryEmpty(benchmark::State& state) { measure(state, emptyQuery(size(state)), cashierResult); }
BENCHMARK(CashierQueryEmpty)->Apply(sizes);

void CashierQueryEmpty_Bare(benchmark::State& state) { measure(state, emptyQuery(size(state)), scanSingleEquals); }
BENCHMARK(CashierQueryEmpty_Bare)->Apply(sizes);

void CashierQueryPairs(benchmark::State& state) { measure(state, pairQuery(size(state)), cashierResult); }
BENCHMARK(CashierQueryPairs)->Apply(sizes);

void CashierQueryPairs_Bare(benchmark::State& state) { measure(state, pairQuery(size(state)), scanSingleEquals); }
BENCHMARK(CashierQueryPairs_Bare)->Apply(sizes);

void CashierQueryDistinct(benchmark::State& state) { measure(state, distinctQuery(size(state)), cashierResult); }
BENCHMARK(CashierQueryDistinct)->Apply(sizes);

void CashierQueryDistinct_Bare(benchmark::State& state) { measure(state, distinctQuery(size(state)), scanSingleEquals); }
BENCHMARK(CashierQueryDistinct_Bare)->Apply(sizes);

// --- the order string ----------------------------------------------------------------------

std::string emptyOrder(size_t n) { return hostileInput("", "&", n); }
std::string quotedOrder(size_t n) { return hostileInput("", "a=\"b\"&", n); }
// One piece of the most "=" parts.
std::string equalsOrder(size_t n) { return hostileInput("a", "=", n); }

// The pieces at "&" and in each the first two "=": where reading an order finds each key and
// value.
size_t scanOrder(std::string_view text) {
    return sumOverPieces(text, [](std::string_view piece) -> size_t {
        const size_t equals = piece.find('=');
        return equals != std::string_view::npos ? 1 + piece.find('=', equals + 1) : 0;
    });
}

// The facade hands the order over as an optional text; the copy is made with the input.
void measureOrder(benchmark::State& state, const std::string& order) {
    const std::optional<std::string> given = order;
    tirel::bench::measureFresh(state, [&given] { return tirel::NSStringQZEX::parseOrder(given); });
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void OrderEmpty(benchmark::State& state) { measureOrder(state, emptyOrder(size(state))); }
BENCHMARK(OrderEmpty)->Apply(sizes);

void OrderEmpty_Bare(benchmark::State& state) { measure(state, emptyOrder(size(state)), scanOrder); }
BENCHMARK(OrderEmpty_Bare)->Apply(sizes);

void OrderQuoted(benchmark::State& state) { measureOrder(state, quotedOrder(size(state))); }
BENCHMARK(OrderQuoted)->Apply(sizes);

void OrderQuoted_Bare(benchmark::State& state) { measure(state, quotedOrder(size(state)), scanOrder); }
BENCHMARK(OrderQuoted_Bare)->Apply(sizes);

// Every key distinct: one dictionary entry per piece.
std::string distinctOrder(size_t n) { return numberedInput("", "k", "=\"v\"&", n); }

void OrderDistinct(benchmark::State& state) { measureOrder(state, distinctOrder(size(state))); }
BENCHMARK(OrderDistinct)->Apply(sizes);

void OrderDistinct_Bare(benchmark::State& state) { measure(state, distinctOrder(size(state)), scanOrder); }
BENCHMARK(OrderDistinct_Bare)->Apply(sizes);

void OrderEquals(benchmark::State& state) { measureOrder(state, equalsOrder(size(state))); }
BENCHMARK(OrderEquals)->Apply(sizes);

void OrderEquals_Bare(benchmark::State& state) { measure(state, equalsOrder(size(state)), scanOrder); }
BENCHMARK(OrderEquals_Bare)->Apply(sizes);

// --- JSON ------------------------------------------------------------------------------------

// A JSON list of `item` as often as fits in `size` bytes.
std::string jsonList(std::string_view item, size_t size) {
    std::string text = "[";
    while (text.size() + item.size() + 2 <= size) text.append(item).push_back(',');
    if (text.back() == ',') text.pop_back();
    return text + "]";
}
// Small objects, each a dictionary of two members.
std::string jsonObjects(size_t n) { return jsonList(R"({"id":1,"ok":"y"})", n); }
// One object of distinct keys.
std::string jsonKeys(size_t n) {
    std::string text = numberedInput("{", "\"k", "\":0,", n - 1);
    text.back() = '}';
    return text;
}
// Lists within lists, three deep.
std::string jsonLists(size_t n) { return jsonList("[[0],[1,2]]", n); }

auto jsonParse(const std::string& text) { return tirel::platform::Json::parse(text); }

// The bare library reading the text into its own document, a tree of the values that can be
// walked (Json::parse reads through simdjson and makes the Value tree from this document); the
// parser is made for the call, as Json::parse makes it.
size_t bareJsonParse(std::string_view text) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return 0;
    return root.is_array() ? 1 : 2;
}

void JsonObjects(benchmark::State& state) { measure(state, jsonObjects(size(state)), jsonParse); }
BENCHMARK(JsonObjects)->Apply(sizes);

void JsonObjects_Bare(benchmark::State& state) {
    measure(state, jsonObjects(size(state)), [](const std::string& t) { return bareJsonParse(t); });
}
BENCHMARK(JsonObjects_Bare)->Apply(sizes);

void JsonKeys(benchmark::State& state) { measure(state, jsonKeys(size(state)), jsonParse); }
BENCHMARK(JsonKeys)->Apply(sizes);

void JsonKeys_Bare(benchmark::State& state) {
    measure(state, jsonKeys(size(state)), [](const std::string& t) { return bareJsonParse(t); });
}
BENCHMARK(JsonKeys_Bare)->Apply(sizes);

void JsonLists(benchmark::State& state) { measure(state, jsonLists(size(state)), jsonParse); }
BENCHMARK(JsonLists)->Apply(sizes);

void JsonLists_Bare(benchmark::State& state) {
    measure(state, jsonLists(size(state)), [](const std::string& t) { return bareJsonParse(t); });
}
BENCHMARK(JsonLists_Bare)->Apply(sizes);

// --- the wallet's reply URL ----------------------------------------------------------------

constexpr std::string_view kReplyPrefix = "com.tirel.demo://fendix/?";
// The most pairs of the reply's pair form, "a={b};" percent-encoded.
std::string pairsReply(size_t n) { return hostileInput(kReplyPrefix, "a%3D%7Bb%7D%3B", n); }
// "a={" repeated without a closing brace: every start position searches to the end.
std::string openReply(size_t n) { return hostileInput(kReplyPrefix, "a%3D%7B", n); }

std::string decodedQuery(const std::string& url) {
    std::string out;
    for (size_t i = kReplyPrefix.size(); i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size()) {
            out.push_back(static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(url[i]);
        }
    }
    return out;
}

auto replyResult(const std::string& url) { return tirel::ReplyDecoder::resultOfReply(url); }

void ReplyUrlPairs(benchmark::State& state) { measure(state, pairsReply(size(state)), replyResult); }
BENCHMARK(ReplyUrlPairs)->Apply(sizes);

void ReplyUrlPairs_Bare(benchmark::State& state) {
    measurePattern(state, decodedQuery(pairsReply(size(state))), tirel::ReplyDecoder::kPairPattern, false);
}
BENCHMARK(ReplyUrlPairs_Bare)->Apply(sizes);

void ReplyUrlOpen(benchmark::State& state) { measure(state, openReply(size(state)), replyResult); }
BENCHMARK(ReplyUrlOpen)->Apply(sizes);

void ReplyUrlOpen_Bare(benchmark::State& state) {
    measurePattern(state, decodedQuery(openReply(size(state))), tirel::ReplyDecoder::kPairPattern, false);
}
BENCHMARK(ReplyUrlOpen_Bare)->Apply(sizes);

// Distinct keys: one dictionary entry per pair.
std::string distinctReply(size_t n) { return numberedInput(kReplyPrefix, "k", "%3D%7Bv%7D%3B", n); }

void ReplyUrlDistinct(benchmark::State& state) { measure(state, distinctReply(size(state)), replyResult); }
BENCHMARK(ReplyUrlDistinct)->Apply(sizes);

void ReplyUrlDistinct_Bare(benchmark::State& state) {
    measurePattern(state, decodedQuery(distinctReply(size(state))), tirel::ReplyDecoder::kPairPattern, false);
}
BENCHMARK(ReplyUrlDistinct_Bare)->Apply(sizes);

// A reply in the JSON form whose text, `json` percent-encoded, fills `size` bytes.
std::string jsonReply(size_t size, const std::function<std::string(size_t)>& json) {
    // Escaping makes the text at most three times as long; the JSON is cut down until it fits.
    for (size_t length = size; length > 2; length -= length / 16 + 1) {
        std::string url = std::string(kReplyPrefix) + tirel::platform::Percent::escapeComponent(json(length));
        if (url.size() <= size) return url;
    }
    return std::string(kReplyPrefix);
}
// A list of small objects: refused, as the top level is no dictionary.
std::string listReply(size_t n) { return jsonReply(n, jsonObjects); }
// The largest result: a memo of distinct keys.
std::string memoReply(size_t n) {
    return jsonReply(n, [](size_t length) { return "{\"memo\":" + jsonKeys(length - 9) + "}"; });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bare work of a JSON reply: the query percent-decoded by a plain loop, then read by the
// bare library into its document.
size_t bareJsonReply(const std::string& url) {
    const std::string_view query = std::string_view(url).substr(kReplyPrefix.size());
    std::string text;
    text.reserve(query.size());
    for (size_t i = 0; i < query.size(); ++i) {
        if (query[i] == '%' && i + 2 < query.size()) {
            text.push_back(static_cast<char>(hexValue(query[i + 1]) * 16 + hexValue(query[i + 2])));
            i += 2;
        } else {
            text.push_back(query[i]);
        }
    }
    return bareJsonParse(text);
}

void ReplyUrlJsonList(benchmark::State& state) { measure(state, listReply(size(state)), replyResult); }
BENCHMARK(ReplyUrlJsonList)->Apply(sizes);

void ReplyUrlJsonList_Bare(benchmark::State& state) { measure(state, listReply(size(state)), bareJsonReply); }
BENCHMARK(ReplyUrlJsonList_Bare)->Apply(sizes);

void ReplyUrlJsonMemo(benchmark::State& state) { measure(state, memoReply(size(state)), replyResult); }
BENCHMARK(ReplyUrlJsonMemo)->Apply(sizes);

void ReplyUrlJsonMemo_Bare(benchmark::State& state) { measure(state, memoReply(size(state)), bareJsonReply); }
BENCHMARK(ReplyUrlJsonMemo_Bare)->Apply(sizes);

// --- the automatic-login reply -------------------------------------------------------------

constexpr std::string_view kAutoLoginPattern =
    R"RE("(cdn_version|new_server|open_id|token|timestamp|login_key|auto_login)"\s?:\s?"?([\w\.:/]+)["\,\}]?)RE";
std::string loginReply(size_t n) { return hostileInput("{\"open_id\":", "\"token\":\"a\",", n); }

void AutoLoginReply(benchmark::State& state) {
    measure(state, loginReply(size(state)), [](const std::string& b) { return tirel::AutoLoginReply::read(b); });
}
BENCHMARK(AutoLoginReply)->Apply(sizes);

void AutoLoginReply_Bare(benchmark::State& state) { measurePattern(state, loginReply(size(state)), kAutoLoginPattern); }
BENCHMARK(AutoLoginReply_Bare)->Apply(sizes);

}  // namespace
