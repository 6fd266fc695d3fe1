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

void finish(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * state.range(0)); }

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

// --- sdk:// command addresses --------------------------------------------------------------

// value(): the last "=value" of the address; the most matches come from "=a&" repeated.
std::string valueAddress(size_t n) { return hostileInput("sdk://pay=", "=a&", n); }

void SdkCommandValue(benchmark::State& state) {
    const std::string address = valueAddress(size(state));
    for (auto _ : state) {
        const auto command = tirel::SdkCommand::parse(address);
        benchmark::DoNotOptimize(command->value());
    }
    finish(state);
}
BENCHMARK(SdkCommandValue)->Apply(sizes);

void SdkCommandValue_Bare(benchmark::State& state) {
    const std::string address = valueAddress(size(state));
    const tirel::bench::BarePcre2 pattern("=([^&]+)", true, true);
    for (auto _ : state) benchmark::DoNotOptimize(pattern.findAll(address));
    finish(state);
}
BENCHMARK(SdkCommandValue_Bare)->Apply(sizes);

// queryPairs(): "a=b&" repeated gives the most pairs.
std::string pairsAddress(size_t n) { return hostileInput("sdk://set?", "a=b&", n); }

void SdkCommandPairs(benchmark::State& state) {
    const std::string address = pairsAddress(size(state));
    for (auto _ : state) {
        const auto command = tirel::SdkCommand::parse(address);
        benchmark::DoNotOptimize(command->queryPairs());
    }
    finish(state);
}
BENCHMARK(SdkCommandPairs)->Apply(sizes);

void SdkCommandPairs_Bare(benchmark::State& state) {
    const std::string address = pairsAddress(size(state));
    const tirel::bench::BarePcre2 pattern("([^&]+)=([^&]+)", true, true);
    for (auto _ : state) benchmark::DoNotOptimize(pattern.findAll(std::string_view(address).substr(10)));
    finish(state);
}
BENCHMARK(SdkCommandPairs_Bare)->Apply(sizes);

// queryPairs() on a query without "=" until its very end: every start position fails only
// after a long scan, until the match limit ends the search.
std::string unpairedAddress(size_t n) { return hostileInput("sdk://set?", "a", n - 2, "=b"); }

void SdkCommandUnpaired(benchmark::State& state) {
    const std::string address = unpairedAddress(size(state));
    for (auto _ : state) {
        const auto command = tirel::SdkCommand::parse(address);
        benchmark::DoNotOptimize(command->queryPairs());
    }
    finish(state);
}
BENCHMARK(SdkCommandUnpaired)->Apply(sizes);

void SdkCommandUnpaired_Bare(benchmark::State& state) {
    const std::string address = unpairedAddress(size(state));
    const tirel::bench::BarePcre2 pattern("([^&]+)=([^&]+)", true, true);
    for (auto _ : state) benchmark::DoNotOptimize(pattern.findAll(std::string_view(address).substr(10)));
    finish(state);
}
BENCHMARK(SdkCommandUnpaired_Bare)->Apply(sizes);

// loginValues(): every piece a key the pattern knows.
std::string loginAddress(size_t n) { return hostileInput("sdk://login?", "token=x&", n); }

void SdkCommandLogin(benchmark::State& state) {
    const std::string address = loginAddress(size(state));
    for (auto _ : state) {
        const auto command = tirel::SdkCommand::parse(address);
        benchmark::DoNotOptimize(command->loginValues());
    }
    finish(state);
}
BENCHMARK(SdkCommandLogin)->Apply(sizes);

void SdkCommandLogin_Bare(benchmark::State& state) {
    const std::string address = loginAddress(size(state));
    const tirel::bench::BarePcre2 pattern("(open_id|timestamp|token|login_key)=([^&]+)", true, true);
    for (auto _ : state) benchmark::DoNotOptimize(pattern.findAll(address));
    finish(state);
}
BENCHMARK(SdkCommandLogin_Bare)->Apply(sizes);

// --- js:// command texts -------------------------------------------------------------------

// The most commands: empty ones, each split at its apostrophes and tested against every prefix.
std::string emptyCommands(size_t n) { return hostileInput("", ";", n); }
// One command of the most pieces.
std::string quotedCommand(size_t n) { return hostileInput("js://confirm", "'", n); }

void JsCommands(benchmark::State& state) {
    const std::string text = emptyCommands(size(state));
    tirel::bench::installMemoryHost();
    const tirel::ZobProcessor processor;
    for (auto _ : state) benchmark::DoNotOptimize(processor.analyseJSCommand(text));
    finish(state);
}
BENCHMARK(JsCommands)->Apply(sizes);

void JsCommands_Bare(benchmark::State& state) {
    const std::string text = emptyCommands(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(scanPieces(text, ';'));
    finish(state);
}
BENCHMARK(JsCommands_Bare)->Apply(sizes);

void JsCommandPieces(benchmark::State& state) {
    const std::string text = quotedCommand(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(tirel::ZobProcessor::processJSCommand(text));
    finish(state);
}
BENCHMARK(JsCommandPieces)->Apply(sizes);

// What deciding that the command has the wrong number of pieces takes: counting them.
void JsCommandPieces_Bare(benchmark::State& state) {
    const std::string text = quotedCommand(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(std::count(text.begin(), text.end(), '\''));
    finish(state);
}
BENCHMARK(JsCommandPieces_Bare)->Apply(sizes);

// --- the cashier's query -------------------------------------------------------------------

std::string emptyQuery(size_t n) { return hostileInput("", "&", n); }
std::string pairQuery(size_t n) { return hostileInput("", "a=b&", n); }

// The number of pieces with exactly one "=": what the cashier's reading tests for each.
size_t scanSingleEquals(std::string_view text) {
    size_t found = 0, start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        const size_t equals = piece.find('=');
        if (equals != std::string_view::npos && piece.find('=', equals + 1) == std::string_view::npos) ++found;
        start = end + 1;
    }
    return found;
}

void CashierQueryEmpty(benchmark::State& state) {
    const std::string query = emptyQuery(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(tirel::ZobWapPayViewController::resultDicWithQuery(query));
    finish(state);
}
BENCHMARK(CashierQueryEmpty)->Apply(sizes);

void CashierQueryEmpty_Bare(benchmark::State& state) {
    const std::string query = emptyQuery(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(scanSingleEquals(query));
    finish(state);
}
BENCHMARK(CashierQueryEmpty_Bare)->Apply(sizes);

void CashierQueryPairs(benchmark::State& state) {
    const std::string query = pairQuery(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(tirel::ZobWapPayViewController::resultDicWithQuery(query));
    finish(state);
}
BENCHMARK(CashierQueryPairs)->Apply(sizes);

void CashierQueryPairs_Bare(benchmark::State& state) {
    const std::string query = pairQuery(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(scanSingleEquals(query));
    finish(state);
}
BENCHMARK(CashierQueryPairs_Bare)->Apply(sizes);

// --- the order string ----------------------------------------------------------------------

std::string emptyOrder(size_t n) { return hostileInput("", "&", n); }
std::string quotedOrder(size_t n) { return hostileInput("", "a=\"b\"&", n); }
// One piece of the most "=" parts.
std::string equalsOrder(size_t n) { return hostileInput("a", "=", n); }

// The pieces at "&" and in each the first two "=": where reading an order finds each key and
// value.
size_t scanOrder(std::string_view text) {
    size_t found = 0, start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        const size_t equals = piece.find('=');
        if (equals != std::string_view::npos) found += 1 + piece.find('=', equals + 1);
        start = end + 1;
    }
    return found;
}

void OrderEmpty(benchmark::State& state) {
    const std::optional<std::string> order = emptyOrder(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(tirel::NSStringQZEX::parseOrder(order));
    finish(state);
}
BENCHMARK(OrderEmpty)->Apply(sizes);

void OrderEmpty_Bare(benchmark::State& state) {
    const std::string order = emptyOrder(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(scanOrder(order));
    finish(state);
}
BENCHMARK(OrderEmpty_Bare)->Apply(sizes);

void OrderQuoted(benchmark::State& state) {
    const std::optional<std::string> order = quotedOrder(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(tirel::NSStringQZEX::parseOrder(order));
    finish(state);
}
BENCHMARK(OrderQuoted)->Apply(sizes);

void OrderQuoted_Bare(benchmark::State& state) {
    const std::string order = quotedOrder(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(scanOrder(order));
    finish(state);
}
BENCHMARK(OrderQuoted_Bare)->Apply(sizes);

void OrderEquals(benchmark::State& state) {
    const std::optional<std::string> order = equalsOrder(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(tirel::NSStringQZEX::parseOrder(order));
    finish(state);
}
BENCHMARK(OrderEquals)->Apply(sizes);

void OrderEquals_Bare(benchmark::State& state) {
    const std::string order = equalsOrder(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(scanOrder(order));
    finish(state);
}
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

void ReplyUrlPairs(benchmark::State& state) {
    const std::string url = pairsReply(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(tirel::ReplyDecoder::resultOfReply(url));
    finish(state);
}
BENCHMARK(ReplyUrlPairs)->Apply(sizes);

void ReplyUrlPairs_Bare(benchmark::State& state) {
    const std::string query = decodedQuery(pairsReply(size(state)));
    const tirel::bench::BarePcre2 pattern(tirel::ReplyDecoder::kPairPattern, true, false);
    for (auto _ : state) benchmark::DoNotOptimize(pattern.findAll(query));
    finish(state);
}
BENCHMARK(ReplyUrlPairs_Bare)->Apply(sizes);

void ReplyUrlOpen(benchmark::State& state) {
    const std::string url = openReply(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(tirel::ReplyDecoder::resultOfReply(url));
    finish(state);
}
BENCHMARK(ReplyUrlOpen)->Apply(sizes);

void ReplyUrlOpen_Bare(benchmark::State& state) {
    const std::string query = decodedQuery(openReply(size(state)));
    const tirel::bench::BarePcre2 pattern(tirel::ReplyDecoder::kPairPattern, true, false);
    for (auto _ : state) benchmark::DoNotOptimize(pattern.findAll(query));
    finish(state);
}
BENCHMARK(ReplyUrlOpen_Bare)->Apply(sizes);

// --- the automatic-login reply -------------------------------------------------------------

constexpr std::string_view kAutoLoginPattern =
    R"RE("(cdn_version|new_server|open_id|token|timestamp|login_key|auto_login)"\s?:\s?"?([\w\.:/]+)["\,\}]?)RE";
std::string loginReply(size_t n) { return hostileInput("{\"open_id\":", "\"token\":\"a\",", n); }

void AutoLoginReply(benchmark::State& state) {
    const std::string body = loginReply(size(state));
    for (auto _ : state) benchmark::DoNotOptimize(tirel::AutoLoginReply::read(body));
    finish(state);
}
BENCHMARK(AutoLoginReply)->Apply(sizes);

void AutoLoginReply_Bare(benchmark::State& state) {
    const std::string body = loginReply(size(state));
    const tirel::bench::BarePcre2 pattern(kAutoLoginPattern, true, true);
    for (auto _ : state) benchmark::DoNotOptimize(pattern.findAll(body));
    finish(state);
}
BENCHMARK(AutoLoginReply_Bare)->Apply(sizes);

}  // namespace
