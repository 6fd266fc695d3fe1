#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tirel/export.h>
#include <tirel/platform/foundation/Error.h>
#include <tirel/platform/foundation/Lifetime.h>
#include <tirel/platform/foundation/Value.h>

namespace tirel {

class GatewayCommand;
class GatewayRoute;
class QZNetwork;
class ZobAuthInfo;

// Asks the payment gateway which way a payment (or a web authorisation) should go. Builds the
// request document around the sealed payload (order or authorisation text, device and
// installation members), posts it through a QZNetwork, opens the reply with the envelope's key
// and turns the reply's "js://" commands into the way for the facade, a GatewayRoute:
//   Failure       the request failed, or the reply yielded no routing command (kBusyDomain,
//                 code kBusyCode)
//   Wallet/Fendix pay in the wallet app / the Fendix app
//   WebCashier    open the web cashier at its address, with its return-address prefix
//   DownloadOffer offer the wallet download; each button's action is the command its text
//                 yields, or that text when it yields none
// On the way it stores a new public key from the gateway (and asks again, sealed with it) and
// a terminal identifier with its client key.
//
// Owned by the facade; not copyable. Each call of processOrder() or processAuthInfo() sets
// routeBlock() and supersedes the call before it: the answer to a superseded call is dropped
// (its reply is sealed for an envelope key no longer in force), so with two calls under way
// only the second one's answer is delivered, once, to the routeBlock() in force. Answers that
// arrive after the processor is gone are dropped. The payload is sealed on the platform's work
// queue (the stores and the keychain are read on the run loop first) and the request posted from
// the seal's completion, unless the processor has gone or its platform was replaced by then. The network client must outlive the processor. Run-loop thread only.
class TIREL_EXPORT ZobProcessor {
public:
    // Takes the way of an answer.
    using RouteBlock = std::function<void(const GatewayRoute& route)>;

    // The error of a reply that yields no routing command.
    static constexpr const char* kBusyDomain = "系统繁忙，请稍后再试";
    // The code of the processor's own error (the reply yields no command).
    static constexpr int64_t kBusyCode = 1000;
    // A gateway (or anyone on the path) that answers every request with a public key would
    // keep the player waiting forever: the third key update in a row for one call ends it with
    // the busy error instead of another request.
    static constexpr int kMaxKeyUpdates = 3;

    // Sends through QZNetwork::defaultClient().
    ZobProcessor();
    // Sends through the given client, which must outlive the processor.
    explicit ZobProcessor(QZNetwork& network);
    ZobProcessor(const ZobProcessor&) = delete;
    ZobProcessor& operator=(const ZobProcessor&) = delete;

    // Asks the gateway about the payment of an order (as the facade passes it). The routing
    // callback is called once, later, on the run loop (see the class comment).
    void processOrder(const std::string& order, RouteBlock callback);
    // Asks the gateway about a web authorisation of the record, with the same answers.
    void processAuthInfo(const ZobAuthInfo& info, RouteBlock callback);

    // The request information (the document's "data"): netUtilDic() with "params"
    // {"req_data": envelope, "gzip": false}, the envelope sealing the indented JSON payload of
    // mainActionDic(), the members of `params` (a dictionary; anything else adds none) and the
    // device members. Without an envelope (the key in force cannot seal) there is no "params".
    platform::Value requestInfoWithParams(const platform::Value& params) const;
    // Adds the device members to a dictionary (nothing becomes one), replacing members of the
    // same name: "user_agent", "tid" when one is stored, "app_key", a new 10-character
    // "new_client_key", and "has_qel_app" true when the application can open "fendix://".
    void setDeviceInfo(platform::Value& info) const;
    // Posts the document to the gateway address (a given url replaces it, as in QZNetwork).
    // Success hands over the reply when it is a dictionary, nothing for any other reply.
    void postRouteRequestWithUrl(const std::optional<std::string>& url, const platform::Value& requestInfo,
                                 const platform::Value& externParams,
                                 std::function<void(const platform::Value& reply)> success,
                                 std::function<void(const platform::Error& error)> fail) const;

    // Whether the reply carries "data" -> "params" -> "public_key" as a text; if so the key
    // has been handed to QZSecurity::savePublicKey(). Any other value there is no key.
    bool needUpdatePublicKeyWithJson(const platform::Value& json) const;
    // The opened reply's "form": "data" -> "params" -> "res_data" opened with the key of the
    // last envelope and read as a JSON object or list. Nothing when any step fails.
    platform::Value fetchFormWithJson(const platform::Value& json) const;
    // The way of the command text at "form" -> "onload" -> "name", or nothing.
    std::optional<GatewayRoute> processDataWithJson(const platform::Value& json) const;
    // The way of a command text (CommandText: commands joined by ";", the last routing command
    // winning), or nothing. Stores what the terminal-identifier updates leave, wherever they
    // stand: the last identifier and the last client key given, written once per text.
    std::optional<GatewayRoute> analyseJSCommand(const std::optional<std::string>& text) const;
    // The command of one command text, or nothing (GatewayCommand::parse and its prefix table).
    static std::optional<GatewayCommand> processJSCommand(const std::string& command);

    // {"namespace", "api_version", "api_name"}: the fixed members of "data".
    static platform::Value netUtilDic();
    // {"action": {"type": "cashier", "method": "main"}}.
    static platform::Value mainActionDic();
    // The failure with the busy error.
    static GatewayRoute busyRouting();

    // The callback waiting for the current answer.
    const RouteBlock& routeBlock() const { return routeBlock_; }
    void setRouteBlock(RouteBlock block) { routeBlock_ = std::move(block); }

private:
    // One request about `externalInfo` for the call numbered `request`; keyUpdates counts the
    // key updates that led to it.
    void ask(const std::string& externalInfo, RouteBlock callback, uint64_t request, int keyUpdates);
    // Posts the request document of that call and handles its reply.
    void send(const platform::Value& document, const std::string& externalInfo, RouteBlock callback,
              uint64_t request, int keyUpdates);
    void answer(const GatewayRoute& route) const;
    // mainActionDic() with the members of `params` and the device members.
    platform::Value payloadWithParams(const platform::Value& params) const;
    // netUtilDic() with the envelope's "params", when there is one.
    static platform::Value infoWithEnvelope(const std::optional<std::string>& envelope);

    // What a seal on the work queue is given and gives back; the job owns it with the completion.
    struct Sealing {
        platform::Value payload;
        std::string publicKey;
        std::optional<std::string> envelope;
    };

    QZNetwork& network_;
    RouteBlock routeBlock_;
    // The number of the latest call; answers carry the number of the call they belong to.
    uint64_t currentRequest_ = 0;
    // Answers check a guard of it, so that none reaches a processor that is gone.
    platform::Lifetime lifetime_;
};

}  // namespace tirel
