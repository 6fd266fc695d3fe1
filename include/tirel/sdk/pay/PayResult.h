#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <tirel/export.h>
#include <tirel/platform/foundation/Value.h>

namespace tirel {

// What the status code of a payment result says. The SDK gives meaning only to the codes it
// sets itself; every other code comes from the payment service (the wallet app's reply, the
// web cashier's end code) and is passed on unchanged, its success code among them.
enum class PayStatus {
    Failed,        // "4000": refused (missing or repeated order), the gateway's error of code
                   // 1000, the wallet download offered, an unknown way, no wallet app installed
    UserQuit,      // "6001": the web cashier closed without a status (the player left it)
    NetworkError,  // "6002": the gateway could not be reached (a transport failure)
    Reported,      // any other code, the payment service's own: see PayResult::statusCode()
    Missing,       // no code at all: no result, or one that carries none
};

// A payment result dictionary read into a value a game can use: the status code with what it
// means, the message for the player and the payment's result text, beside the dictionary
// itself, which stays as it was delivered. The route's own failures, which carry their code
// under "result" and no "resultStatus", read as "4000" with an empty result text. A value type;
// any thread.
//
// Only the payment service's own server can tell whether a payment went through: a merchant
// confirms every payment with it before handing anything over, whatever the status says.
class TIREL_EXPORT PayResult {
public:
    // Takes a payment's result.
    using Callback = std::function<void(const PayResult& result)>;

    // Reads a result dictionary; anything that is not a dictionary reads as Missing with empty
    // texts. A status given as a whole number reads as its decimal text.
    explicit PayResult(platform::Value dictionary);

    // A callback of the payment facade's dictionary form that hands each result to `callback`
    // as a PayResult. An empty `callback` gives an empty one.
    static std::function<void(const platform::Value&)> deliverTo(Callback callback);

    // What the status code means.
    PayStatus status() const { return status_; }
    // The code as delivered ("9000", "4000"); empty when there is none.
    const std::string& statusCode() const { return statusCode_; }
    // The message for the player; empty when there is none.
    const std::string& memo() const { return memo_; }
    // The payment's result text, as the wallet app or the web cashier returns it; empty when
    // there is none.
    const std::string& result() const { return result_; }
    // The result dictionary as delivered (nothing for a result without one).
    const platform::Value& dictionary() const { return dictionary_; }

    // What a status means, in a few English words ("refused or failed").
    static std::string_view meaning(PayStatus status);
    // The status for a code: the SDK's own three, Reported for any other, Missing for none.
    static PayStatus statusOf(std::string_view code);

private:
    platform::Value dictionary_;
    PayStatus status_ = PayStatus::Missing;
    std::string statusCode_;
    std::string memo_;
    std::string result_;
};

}  // namespace tirel
