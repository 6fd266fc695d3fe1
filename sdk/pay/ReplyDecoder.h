#pragma once

#include <string>

#include <tirel/platform/foundation/Value.h>

namespace tirel {

// Reads the reply URL with which the wallet app (or the Fendix app) reopens the merchant app
// after a payment or a version-2 authorisation, and turns it into the payment result
// dictionary that the facade delivers. Stateless class functions; any thread.
class ReplyDecoder {
public:
    // The host of every reply URL.
    static constexpr const char* kReplyHost = "fendix";
    // The pair form: key={value};key={value}. The value is the shortest run of at least one
    // character up to a "}" that ends the text or is followed by ";".
    static constexpr const char* kPairPattern = R"((\w+)=\{(.+?)(?=\}(;|$)))";
    static constexpr const char* kMemoUndecodable = "结果返回错误";

    // Whether the text is a URL whose host is exactly "fendix" (letter case counts). Scheme,
    // path and fragment do not matter; text that is not a URL is no reply.
    static bool isReplyUrl(const std::string& url);

    // The result that a reply URL carries. Its query (after the first "?", before any "#") is
    // percent-decoded as UTF-8 ("+" stays "+") and read:
    // - as JSON whose top level is an object: its member "memo", itself an object, is the
    //   result; without "memo" the result is nothing;
    // - otherwise in the pair form, through dictionaryFromRegular() with kPairPattern: a
    //   dictionary of text to text, empty when no pair matched.
    // A "ResultStatus" key (exact letter case) is renamed "resultStatus", replacing one that
    // is there. A reply that cannot be read at all gives undecodableResult(): no query, a
    // query that is not percent-encoded UTF-8, JSON whose top level is a list, a "memo" that
    // is not an object, or a "ResultStatus" that is not text. Text that is not a URL counts
    // as a reply without a query.
    static platform::Value resultOfReply(const std::string& url);

    // "resultStatus" "4000", "memo" kMemoUndecodable, "result" "".
    static platform::Value undecodableResult();

    // Every match of `pattern` over the text, compiled case-insensitive in the platform's
    // regular-expression dialect, from left to right, each search starting where the previous
    // match ended: capture group 1 as the key, group 2 as its value, a later key replacing an
    // earlier value. Always a dictionary; empty when nothing matched or the pattern does not
    // compile. Matches in which either group took no part are skipped.
    static platform::Value dictionaryFromRegular(const std::string& text, const std::string& pattern);
};

}  // namespace tirel
