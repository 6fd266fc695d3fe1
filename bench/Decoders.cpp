// Every decoder of outside input on hostile texts of 1 KB, 64 KB and 1 MB: the shapes that
// make each decoder do the most work per byte (the most matches, pieces or entries, or the
// longest failed searches). Each is measured next to the bare library doing the same work: PCRE2
// JIT walking the same pattern over the same text, or a plain std::string_view scan finding the
// same pieces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tirel/sdk/gateway/ZobProcessor.h>

#include "bench/support/BarePcre2.h"
#include "bench/support/HostileInput.h"
#include "bench/support/MemoryHost.h"
#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include "sdk/class/AutoLoginReply.h"
#include "sdk/class/SdkCommand.h"
#include "sdk/pay/NSStringQZEX.h"
#include "sdk/pay/ReplyDecoder.h"

namespace {

using tirel::bench::hostileInput;
using tirel::bench::kLargeInput;
using tirel::bench::kMediumInput;
using tirel::bench::kSmallInput;

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(kSmallInput)->Arg(kMediumInput)->Arg(kLargeInput)->Unit(benchmark::kMicrosecond);
}

size_t size(const benchmark::State& state) { return static_cast<size_t>(state.range(0)); }

// A benchmark's body: `work` on the input made for the state's size, every iteration; the
// bytes processed count the input as asked for.
template <typename Work>
void measure(benchmark::State& state, const std::string& input, Work work) {
    for (auto _ : state) benchmark::DoNotOptimize(work(input));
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

std::optional<std::vector<tirel::SdkCommand::Pair>> queryPairs(const std::string& address) {
    return tirel::SdkCommand::parse(address)->queryPairs();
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
    for (auto _ : state) benchmark::DoNotOptimize(tirel::NSStringQZEX::parseOrder(given));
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

void OrderEquals(benchmark::State& state) { measureOrder(state, equalsOrder(size(state))); }
BENCHMARK(OrderEquals)->Apply(sizes);

void OrderEquals_Bare(benchmark::State& state) { measure(state, equalsOrder(size(state)), scanOrder); }
BENCHMARK(OrderEquals_Bare)->Apply(sizes);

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
