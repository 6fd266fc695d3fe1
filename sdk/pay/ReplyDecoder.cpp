#include "sdk/pay/ReplyDecoder.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <tirel/sdk/pay/PaymentResult.h>
#include "platform/foundation/DictBuilder.h"
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/Percent.h>
#include "platform/foundation/Regex.h"
#include <tirel/platform/foundation/Url.h>

namespace tirel {

using platform::Value;

namespace {

constexpr const char* kWalletStatusKey = "ResultStatus";
constexpr const char* kStatusKey = "resultStatus";

// The result of the decoded query text (the nothing value for a JSON reply without "memo");
// no value at all when the text cannot be read.
std::optional<Value> readQueryText(const std::string& text) {
    // A JSON list is refused whole: all there is to find out is that it is JSON, so its values
    // are not made.
    const size_t first = text.find_first_not_of(" \t\n\r");
    if (first != std::string::npos && text[first] == '[') {
        if (platform::Json::isValid(text, platform::Json::TopLevel::ContainerOnly)) return std::nullopt;
        return ReplyDecoder::dictionaryFromRegular(text, ReplyDecoder::kPairPattern);
    }
    if (auto json = platform::Json::parse(text, platform::Json::TopLevel::ContainerOnly)) {
        Value::Dict* members = json->dict();
        if (!members) return std::nullopt;
        const auto memo = members->find("memo");
        if (memo == members->end()) return Value();
        if (!memo->second.isDict()) return std::nullopt;
        return std::move(memo->second);  // the rest of the reply is dropped: no copy
    }
    return ReplyDecoder::dictionaryFromRegular(text, ReplyDecoder::kPairPattern);
}

// Compiled once, on first use, and shared by every thread.
const std::optional<platform::Regex>& pairPattern() {
    static const auto regex = platform::Regex::compile(ReplyDecoder::kPairPattern, {.caseInsensitive = true});
    return regex;
}

}  // namespace

bool ReplyDecoder::isReplyUrl(const std::string& url) {
    const auto parsed = platform::Url::parse(url);
    return parsed && parsed->host() == std::optional<std::string>(kReplyHost);
}

Value ReplyDecoder::resultOfReply(const std::string& url) {
    const auto query = platform::Url::queryOf(url);
    if (!query) return undecodableResult();
    const auto text = platform::Percent::decodeUtf8(*query);
    if (!text) return undecodableResult();
    auto result = readQueryText(*text);
    if (!result) return undecodableResult();
    if (result->has(kWalletStatusKey)) {
        auto status = (*result)[kWalletStatusKey].textValue();
        if (!status) return undecodableResult();
        result->remove(kWalletStatusKey);
        result->set(kStatusKey, std::move(*status));
    }
    return std::move(*result);
}

Value ReplyDecoder::undecodableResult() { return PaymentResult::make(PaymentResult::kStatusFailed, kMemoUndecodable); }

Value ReplyDecoder::dictionaryFromRegular(const std::string& text, const std::string& pattern) {
    // The reply's own pattern is kept compiled; any other is the caller's, compiled for the call.
    std::optional<platform::Regex> given;
    if (pattern != kPairPattern) given = platform::Regex::compile(pattern, {.caseInsensitive = true});
    const std::optional<platform::Regex>& regex = pattern == kPairPattern ? pairPattern() : given;
    if (!regex) return Value(Value::Dict{});
    struct Pair {
        std::string_view key, value;
    };
    platform::DictBuilder::Block<Pair> pairs;
    regex->forEach(text, [&pairs](const platform::Regex::MatchView& match) {
        if (match.groups.size() < 3 || !match.groups[1] || !match.groups[2]) return;
        platform::DictBuilder::add(pairs, Pair{*match.groups[1], *match.groups[2]});
    });
    return Value(platform::DictBuilder::build(pairs, [](const Pair& pair) { return Value(pair.value); }));
}

}  // namespace tirel
