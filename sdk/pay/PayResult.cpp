/*
 * Turns a payment result dictionary into typed fields: the constructor reads the texts, brings the
 * route's own failures into the common form and then classifies the code. deliverTo() lets a
 * callback that takes a PayResult stand where one taking the raw dictionary is wanted.
 */
#include <tirel/sdk/pay/PayResult.h>

#include <utility>

#include <tirel/sdk/pay/PaymentResult.h>

namespace tirel {

namespace {

using platform::Value;

// An integer 7 reads as "7"; a value neither text nor integer reads as empty.
std::string textOf(const Value& value) {
    if (const auto* text = value.text()) return *text;
    if (const auto* number = value.integer()) return std::to_string(*number);
    return {};
}

}  // namespace

PayResult::PayResult(Value dictionary) : dictionary_(std::move(dictionary)) {
    if (!dictionary_.isDict()) return;
    memo_ = textOf(dictionary_["memo"]);
    statusCode_ = textOf(dictionary_["resultStatus"]);
    result_ = textOf(dictionary_["result"]);
    // The route's own failures: the code under "result", an empty "status", no "resultStatus".
    if (!dictionary_.has("resultStatus") && dictionary_["status"].text() && dictionary_["status"].text()->empty() &&
        result_ == PaymentResult::kStatusFailed) {
        // Must precede statusOf(), which would otherwise see an empty code and answer Missing.
        statusCode_ = result_;
        result_.clear();
    }
    status_ = statusOf(statusCode_);
}

std::function<void(const Value&)> PayResult::deliverTo(Callback callback) {
    if (!callback) return {};
    // An empty callback gave an empty function above, so this one can call without testing.
    return [callback = std::move(callback)](const Value& result) { callback(PayResult(result)); };
}

PayStatus PayResult::statusOf(std::string_view code) {
    if (code.empty()) return PayStatus::Missing;
    if (code == PaymentResult::kStatusFailed) return PayStatus::Failed;
    if (code == PaymentResult::kStatusUserQuit) return PayStatus::UserQuit;
    if (code == PaymentResult::kStatusNetworkError) return PayStatus::NetworkError;
    // Any other non-empty code lands here, so Reported alone does not mean paid.
    return PayStatus::Reported;
}

std::string_view PayResult::meaning(PayStatus status) {
    switch (status) {
        case PayStatus::Failed: return "refused or failed";
        case PayStatus::UserQuit: return "the player left the web cashier";
        case PayStatus::NetworkError: return "the payment gateway could not be reached";
        case PayStatus::Reported: return "reported by the payment service";
        case PayStatus::Missing: return "no status";
    }
    return "no status";
}

}  // namespace tirel
