#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tirel/export.h>

namespace tirel::sandbox {

// Stands for the payment service's wallet app and its Fendix app in this process: URL
// handlers on the current platform's Application for the schemes "zobrel" and "fendix"
// (payment and version-2 authorisation hand-offs), "zobrelauth" (the portal authorisation
// entry) and "zbrminipayauth" (the wallet's sign that it knows authorisation version 2).
//
// A hand-off ("<app>://zobrelclient/?<escaped JSON>") is read and checked: the JSON's three
// members, and the screenshot item on the general pasteboard (a keyed archive whose
// "image_data" decodes as PNG and whose "scheme" equals "fromAppUrlScheme"); the picture is
// decoded on the platform's work queue, and the hand-off is recorded in handOffs() once that
// is done. Then, on a later run-loop task as an app switch would, the wallet reopens the
// merchant app through Application::openURL with a reply URL
// "<fromAppUrlScheme>://fendix/?<escaped reply>" carrying the reply the owner chose. A portal request is answered with
// "<portal reply scheme>://platformapi/startapp?<pairs>". The merchant app's scheme must be
// one of the application's own schemes for the reply to reach it.
//
// Made after the test's platform is installed; the handlers stay registered on that
// platform's application and do nothing once the wallet is gone. Not copyable. Run-loop
// thread only.
class TIREL_EXPORT WalletApp {
public:
    // The two forms a reply URL can take.
    enum class ReplyForm {
        Pairs,  // resultStatus={S};memo={M};result={R}
        Json,   // {"memo":{"ResultStatus":S,"memo":M,"result":R}}
    };

    // What the wallet answers a hand-off with.
    struct Reply {
        std::string status = "9000";  // the reply's status code
        std::string memo = "支付成功";  // its message
        // Nothing: the hand-off's "dataString", as the wallet reports the order it paid.
        std::optional<std::string> result;
        ReplyForm form = ReplyForm::Pairs;  // the reply's form
    };

    // One hand-off as the wallet received it.
    struct HandOff {
        std::string url;        // as opened
        std::string appScheme;  // "zobrel" or "fendix"
        std::optional<std::string> dataString;  // the JSON's "dataString" (the order)
        std::optional<std::string> fromAppUrlScheme;  // the scheme to reopen the merchant with
        std::optional<std::string> requestType;  // the JSON's "requestType"
        std::optional<std::string> pasteboardScheme;  // the screenshot item's "scheme"
        bool screenshotDecoded = false;               // its "image_data" decoded as PNG
        std::vector<std::string> problems;            // where the hand-off breaks the protocol
        std::optional<std::string> replyUrl;          // the reply sent or held; nothing when none
    };

    // One portal authorisation request.
    struct PortalRequest {
        std::string url;                                  // as opened
        std::map<std::string, std::string> query;         // its pairs, undecoded
        std::optional<std::string> replyUrl;              // nothing when no reply scheme is set
    };

    // The schemes the wallet registers: the wallet, the Fendix app, the portal entry, the version-2 sign.
    static constexpr const char* kWalletScheme = "zobrel";
    static constexpr const char* kFendixScheme = "fendix";
    static constexpr const char* kPortalScheme = "zobrelauth";
    static constexpr const char* kAuthV2Scheme = "zbrminipayauth";

    // Registers the four schemes, all installed.
    WalletApp();
    ~WalletApp();
    WalletApp(const WalletApp&) = delete;
    WalletApp& operator=(const WalletApp&) = delete;

    // Marks one of the four schemes installed or not (canOpenURL answers accordingly).
    void setInstalled(const std::string& scheme, bool installed);
    void setReply(Reply reply);
    // The scheme portal replies reopen (the portal request names no merchant scheme).
    void setPortalReplyScheme(std::string scheme);
    // The pairs of portal replies, in order; by default "result_code" "SUCCESS", a new
    // "auth_code" and "app_id" with the request's "thirdpartyId".
    void setPortalReplyPairs(std::vector<std::pair<std::string, std::string>> pairs);
    // While holding, replies are kept instead of sent (as if the merchant app were ended in
    // the meantime); sendHeldReplies() sends them, each on a later run-loop task.
    void setHoldReplies(bool hold);
    size_t sendHeldReplies();

    // What the wallet received, in order.
    const std::vector<HandOff>& handOffs() const;
    const std::vector<PortalRequest>& portalRequests() const;

    // The reply URL for a merchant scheme: host "fendix", the reply escaped as one query.
    static std::string replyUrl(const std::string& merchantScheme, const Reply& reply, const std::string& dataString);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tirel::sandbox
