#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <tirel/export.h>
#include <tirel/sandbox/SandboxHttpServer.h>

namespace tirel::sandbox {

// Stands for the payment service's gateway on 127.0.0.1: POST "/gateway.do" takes the
// request document, opens the sealed payload with the gateway's own private key, checks
// it, and answers with the command text the owner chose, sealed under the request's
// Triple-DES key. A request it cannot open (sealed with another public key, or sent without
// "params") is answered with the gateway's public key instead, so that the client's key
// update runs for real. Also serves the web cashier page, GET "/cashier.html?trade=...".
//
// The key pair is made in the constructor. Configure it from any thread; readings are
// copies. Handlers run on the server's threads.
class TIREL_EXPORT PaymentGateway : public SandboxHttpServer {
public:
    // What to do to the answers, until changed; the request is still read and recorded.
    enum class Fault {
        None,
        ServerError,       // status 500
        TextPlain,         // the normal answer labelled "text/plain"
        NoContentType,     // the normal answer without any "Content-Type"
        EmptyBody,         // status 200, "application/json", no body
        NotJson,           // status 200, "application/json", a body that is no JSON
        ResDataNotBase64,  // "res_data" that is not Base64
        ResDataWrongKey,   // "res_data" sealed under another Triple-DES key
        ClosedConnection,  // the connection drops in the middle of the answer
        AlwaysPublicKey,   // every request answered with the public key, even one it opened
        TruncatedBody,     // the first half of the normal answer, as a complete HTTP reply
        Garbage,           // status 200, "application/json", bytes that are not even text
        NotHttp,           // no HTTP at all: a line of text, then the connection is shut
        PlainNotJson,      // "res_data" opens under the request's key, to text that is no JSON
        OversizedBody,     // the normal answer padded to kOversizedBodyBytes
    };

    // The size of the OversizedBody answer: more than a client should hold.
    static constexpr size_t kOversizedBodyBytes = 24u << 20;

    // One request the gateway received.
    struct RecordedRequest {
        std::string body;                        // the request document as received
        std::optional<std::string> contentType;  // the request's "Content-Type"
        bool envelopeOpened = false;  // whether the gateway's private key opened it
        std::string payload;                     // the opened payload text; empty when not opened
        std::vector<std::string> problems;       // where the request breaks the protocol
        std::string answer;                      // "res_data", "public_key" or "error"
    };

    PaymentGateway();
    ~PaymentGateway() override;

    // False when the key pair could not be made; the gateway then refuses every envelope.
    bool ready() const;
    // Base64 DER SubjectPublicKeyInfo of the gateway's RSA-1024 key (216 characters).
    std::string publicKeyText() const;
    // baseUrl() + "/gateway.do".
    std::string gatewayUrl() const;

    // The command text of the answers ("form" -> "onload" -> "name"); walletCommand() unless
    // changed.
    void setCommand(const std::string& text);
    void setFault(Fault fault);
    // Holds every answer back for this long, between 0 and 10 seconds (clamped).
    void setDelay(double seconds);
    // Breaks "res_data" into lines of 64 characters with CR LF, as the protocol allows.
    void setResDataLineBreaks(bool on);
    // The "app_key" that payloads must carry; the SDK's settings value unless changed.
    void setExpectedAppKey(const std::string& appKey);
    // The payment service's quit address, the cashier page's cancel target; the SDK's
    // settings value unless changed.
    void setServiceQuitUrl(const std::string& url);

    // The requests received, and how many.
    std::vector<RecordedRequest> requests() const;
    size_t requestCount() const;

    // The usual command texts.
    static std::string walletCommand();  // "js://zobrel"
    static std::string fendixCommand();  // "js://qel_app"
    // "js://wappay('URL','RETURN_PREFIX')", or "js://wappay('URL')" without a prefix.
    static std::string wappayCommand(const std::string& url, const std::optional<std::string>& returnPrefix);
    // "js://confirm('title','message','ok','cancel','js://download(URL)','js://exit')".
    static std::string confirmCommand(const std::string& title, const std::string& message, const std::string& ok,
                                      const std::string& cancel, const std::string& downloadUrl);
    // "js://update('terminal','TID','CKEY');" followed by the next command.
    static std::string updateCommand(const std::string& tid, const std::string& clientKey,
                                     const std::string& next);

    // The cashier page of this gateway for a trade number.
    std::string cashierUrlFor(const std::string& trade) const;
    // Where the cashier page's pay button navigates:
    // "sdklite://h5quit?end_code=9000&memo=paid&result=<escaped trade result>".
    static std::string cashierPayAddressFor(const std::string& trade);
    // Where its cancel button navigates: the service quit address.
    std::string cashierCancelAddress() const;

private:
    struct Config {
        std::string command;
        Fault fault = Fault::None;
        double delay = 0;
        bool lineBreaks = false;
        std::string appKey;
        std::string quitUrl;
    };
    Config config() const;
    void serveGateway(const Request& request, Response& response);
    void serveCashier(const Request& request, Response& response);

    // The gateway's keys and envelopes; defined in the source.
    struct Crypto;
    std::unique_ptr<Crypto> crypto_;
    mutable std::mutex mutex_;
    Config config_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace tirel::sandbox
