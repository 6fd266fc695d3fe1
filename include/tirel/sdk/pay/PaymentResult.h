#pragma once

#include <cstdint>
#include <string>

#include <tirel/export.h>
#include <tirel/platform/foundation/Error.h>
#include <tirel/platform/foundation/Value.h>

namespace tirel {

// The one place where the payment SDK builds its own payment result dictionaries and error
// objects, with their status codes and memo texts. A payment result dictionary has the text
// keys "resultStatus", "memo" and "result"; statuses that come from the wallet app or the web
// cashier are passed on, never made here. Stateless class functions; any thread.
class TIREL_EXPORT PaymentResult {
public:
    // Status codes the SDK sets itself.
    static constexpr const char* kStatusFailed = "4000";        // refused order, gateway error of code 1000, no app
    static constexpr const char* kStatusUserQuit = "6001";      // the web cashier closed without a status
    static constexpr const char* kStatusNetworkError = "6002";  // a transport failure of the gateway request

    // The messages of the SDK's own results (the texts the player reads).
    static constexpr const char* kMemoOrderMissing = "订单缺失";
    static constexpr const char* kMemoOrderRepeated = "订单重复";
    static constexpr const char* kMemoWalletDownload = "需要下载钱包";
    static constexpr const char* kMemoUnknownRoute = "未知支付错误";
    static constexpr const char* kMemoAppNotInstalled = "未装钱包客户端";
    static constexpr const char* kMemoServiceQuit = "session超时或者界面加载异常，用户点击退出";
    static constexpr const char* kMemoCashierClosed = "Wap收银台加载失败";

    // The SDK's own error objects all have this code.
    static constexpr int64_t kSystemErrorCode = 1000;
    // The domains of the SDK's own errors: the gateway busy, the web authorisation failed.
    static constexpr const char* kSystemBusyDomain = "系统繁忙，请稍后再试";
    static constexpr const char* kWebAuthorisationFailedDomain = "H5授权失败";

    // Exactly "resultStatus", "memo" and "result".
    static platform::Value make(const std::string& status, const std::string& memo, const std::string& result = "");

    // The facade's own results, all with an empty "result".
    static platform::Value orderMissing();
    static platform::Value orderRepeated();
    static platform::Value walletDownloadOffered();
    // "4000" for an error of code 1000, "6002" for any other code; "memo" is the error's
    // description text.
    static platform::Value gatewayError(const platform::Error& error);

    // The route's own failures keep their historical form, which merchants may read: "memo",
    // the code "4000" under "result", an empty "status", and no "resultStatus".
    static platform::Value unknownRoute();
    static platform::Value appNotInstalled();

    // The web cashier's raw result (a dictionary of text to text, or nothing) as the route
    // delivers it: "resultStatus" = its "end_code" or "6001", "memo" = its "memo" or "",
    // "result" = its "result" percent-decoded, or "" when it has none; when that "result"
    // cannot be decoded the dictionary has no "result" at all. Members that are not texts
    // count as missing.
    static platform::Value fromCashierResult(const platform::Value& raw);

    // The raw results the web cashier builds itself: "end_code" "6001", the memo, "result" "".
    static platform::Value serviceQuitCashierResult();    // the payment service's quit address
    static platform::Value closedCashierResult();         // the toolbar's close button

    // The processor's error when the gateway's reply yields no command.
    static platform::Error systemBusyError();
    // A web authorisation that ends without a result.
    static platform::Error webAuthorisationError();
    // An authorisation failure: the single key "error" holding the error object.
    static platform::Value authorisationFailure(const platform::Error& error);
};

}  // namespace tirel
