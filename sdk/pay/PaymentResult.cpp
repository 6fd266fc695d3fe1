/*
 * Makes the result dictionaries and errors that end a payment or a web authorisation. Most results
 * carry "resultStatus" from the start; the cashier's carry "end_code" until fromCashierResult()
 * converts them.
 */
#include <tirel/sdk/pay/PaymentResult.h>

#include <tirel/platform/foundation/Percent.h>

namespace tirel {

using platform::Value;

namespace {

// PayResult recognises this shape by the absent "resultStatus", the empty "status" and the failed
// code under "result"; change them together.
Value routeFailure(const char* memo) {
    return Value::dict({{"memo", memo}, {"result", PaymentResult::kStatusFailed}, {"status", ""}});
}

// Raw cashier form: read by PayResult without fromCashierResult(), it would have status Missing.
Value cashierQuit(const char* memo) {
    return Value::dict({{"end_code", PaymentResult::kStatusUserQuit}, {"memo", memo}, {"result", ""}});
}

}  // namespace

Value PaymentResult::make(const std::string& status, const std::string& memo, const std::string& result) {
    return Value::dict({{"resultStatus", status}, {"memo", memo}, {"result", result}});
}

Value PaymentResult::orderMissing() { return make(kStatusFailed, kMemoOrderMissing); }

Value PaymentResult::orderRepeated() { return make(kStatusFailed, kMemoOrderRepeated); }

Value PaymentResult::walletDownloadOffered() { return make(kStatusFailed, kMemoWalletDownload); }

Value PaymentResult::gatewayError(const platform::Error& error) {
    // systemBusyError() and webAuthorisationError() carry kSystemErrorCode and so count as failed;
    // every other code is reported as a network error.
    return make(error.code == kSystemErrorCode ? kStatusFailed : kStatusNetworkError, error.description());
}

Value PaymentResult::unknownRoute() { return routeFailure(kMemoUnknownRoute); }

Value PaymentResult::appNotInstalled() { return routeFailure(kMemoAppNotInstalled); }

Value PaymentResult::fromCashierResult(const Value& raw) {
    const auto status = raw["end_code"].textValue();
    const auto memo = raw["memo"].textValue();
    // A cashier result without an "end_code" text counts as the user quitting.
    Value result = Value::dict({{"resultStatus", status.value_or(kStatusUserQuit)}, {"memo", memo.value_or("")}});
    if (const auto encoded = raw["result"].textValue()) {
        // Text that cannot be decoded leaves "result" out, whereas an absent one becomes the empty
        // text below.
        if (auto decoded = platform::Percent::decodeUtf8(*encoded)) result.set("result", std::move(*decoded));
    } else {
        result.set("result", "");
    }
    return result;
}

Value PaymentResult::serviceQuitCashierResult() { return cashierQuit(kMemoServiceQuit); }

Value PaymentResult::closedCashierResult() { return cashierQuit(kMemoCashierClosed); }

platform::Error PaymentResult::systemBusyError() { return platform::Error(kSystemBusyDomain, kSystemErrorCode); }

platform::Error PaymentResult::webAuthorisationError() {
    return platform::Error(kWebAuthorisationFailedDomain, kSystemErrorCode);
}

Value PaymentResult::authorisationFailure(const platform::Error& error) { return Value::dict({{"error", error}}); }

}  // namespace tirel
